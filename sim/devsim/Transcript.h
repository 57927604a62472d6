#pragma once
// The transcript file: one JSON object a line, written through at once, so that a test can read
// it while the simulator still runs and nothing is lost when the simulator is stopped.
#include <cstdio>
#include <string>

#include "Device.h"

namespace devsim {

class TranscriptFile final : public EventLog {
public:
    TranscriptFile() = default;
    ~TranscriptFile() override;
    TranscriptFile(const TranscriptFile&) = delete;
    TranscriptFile& operator=(const TranscriptFile&) = delete;

    // Creates or empties the file; "-" writes to standard output.
    bool Open(const std::string& path, std::string& error);
    void Write(const Entry& entry) override;

private:
    std::FILE* m_File = nullptr;
    bool m_Owned = false;
};

// Keeps no transcript.
class NoTranscript final : public EventLog {
public:
    void Write(const Entry&) override {}
};

}  // namespace devsim

#pragma once
// The transcript file: one JSON object a line, written through at once, so that a test can read
// it while the simulator still runs and nothing is lost when the simulator is stopped.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
    std::FILE* m_file = nullptr;
    bool m_owned = false;
};

// The short transcript: one line "<link> <direction> <baud> <hex bytes>" for every frame or run
// of bytes the device received or sent, e.g. "/tmp/b/com5 rx 115200 01 02 00 ... 00". Direction:
// rx (a frame the device understood), rx-ignored (bytes at line settings other than the
// device's), rx-junk (bytes of no frame at its settings), tx (sent by the device).
class TextTranscriptFile final : public EventLog {
public:
    TextTranscriptFile() = default;
    ~TextTranscriptFile() override;
    TextTranscriptFile(const TextTranscriptFile&) = delete;
    TextTranscriptFile& operator=(const TextTranscriptFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    void Write(const Entry& entry) override;
    // The line for an entry (with its newline), empty for entries this transcript leaves out.
    std::string Line(const Entry& entry);

private:
    std::FILE* m_file = nullptr;
    bool m_owned = false;
    std::map<int, std::string> m_links;  // learnt from the "port" entries
};

// Hands every entry to each of several logs (none: no transcript).
class TeeLog final : public EventLog {
public:
    void Add(EventLog& log) { m_logs.push_back(&log); }
    void Write(const Entry& entry) override {
        for (EventLog* log : m_logs) log->Write(entry);
    }

private:
    std::vector<EventLog*> m_logs;
};

}  // namespace devsim

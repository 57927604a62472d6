#include "Transcript.h"

#include <cerrno>
#include <cstring>

namespace devsim {

TranscriptFile::~TranscriptFile() {
    if (m_File != nullptr && m_Owned) std::fclose(m_File);
}

bool TranscriptFile::Open(const std::string& path, std::string& error) {
    if (path == "-") {
        m_File = stdout;
        return true;
    }
    m_File = std::fopen(path.c_str(), "we");
    if (m_File == nullptr) {
        error = "cannot write the transcript " + path + ": " + std::strerror(errno);
        return false;
    }
    m_Owned = true;
    return true;
}

void TranscriptFile::Write(const Entry& entry) {
    if (m_File == nullptr) return;
    const std::string line = entry.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), m_File);
    std::fflush(m_File);
}

}  // namespace devsim

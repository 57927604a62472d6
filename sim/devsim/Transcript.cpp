#include "Transcript.h"

#include <cerrno>
#include <cstring>

namespace devsim {
namespace {

std::FILE* OpenOutput(const std::string& path, bool& owned, std::string& error) {
    owned = false;
    if (path == "-") return stdout;
    std::FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) {
        error = "cannot write the transcript " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    owned = true;
    return file;
}

void WriteLine(std::FILE* file, const std::string& line) {
    if (file == nullptr || line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

}  // namespace

TranscriptFile::~TranscriptFile() {
    if (m_File != nullptr && m_Owned) std::fclose(m_File);
}

bool TranscriptFile::Open(const std::string& path, std::string& error) {
    m_File = OpenOutput(path, m_Owned, error);
    return m_File != nullptr;
}

void TranscriptFile::Write(const Entry& entry) {
    WriteLine(m_File, entry.dump() + "\n");
}

TextTranscriptFile::~TextTranscriptFile() {
    if (m_File != nullptr && m_Owned) std::fclose(m_File);
}

bool TextTranscriptFile::Open(const std::string& path, std::string& error) {
    m_File = OpenOutput(path, m_Owned, error);
    return m_File != nullptr;
}

std::string TextTranscriptFile::Line(const Entry& entry) {
    const std::string event = entry.value("event", "");
    const int port = entry.value("port", 0);
    if (event == "port") m_Links[port] = entry.value("link", "");
    std::string direction = event;
    if (event == "rx" && !entry.value("understood", false))
        direction = entry.value("reason", "") == "line settings" ? "rx-ignored" : "rx-junk";
    else if (event != "rx" && event != "tx")
        return {};
    const auto link = m_Links.find(port);
    const std::string name = link != m_Links.end() ? link->second : "COM" + std::to_string(port);
    return name + " " + direction + " " + std::to_string(entry.value("baud", 0u)) + " " +
           entry.value("bytes", "") + "\n";
}

void TextTranscriptFile::Write(const Entry& entry) {
    WriteLine(m_File, Line(entry));
}

}  // namespace devsim

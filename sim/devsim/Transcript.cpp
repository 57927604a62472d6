/*
 * Turns log entries into transcript lines and writes each one out at once, as the entry's JSON or
 * as a short text line. Both classes get their stream from OpenOutput, which also tells them
 * whether to close it, and pass finished lines to WriteLine. The text form has memory: a "port"
 * entry stores the link for its port number, and later rx and tx lines use it as their name.
 */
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
    // A null file means that Open was not called or failed; an empty line is how Line drops an
    // entry.
    if (file == nullptr || line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

}  // namespace

TranscriptFile::~TranscriptFile() {
    if (m_file != nullptr && m_owned) std::fclose(m_file);
}

bool TranscriptFile::Open(const std::string& path, std::string& error) {
    m_file = OpenOutput(path, m_owned, error);
    return m_file != nullptr;
}

void TranscriptFile::Write(const Entry& entry) {
    WriteLine(m_file, entry.dump() + "\n");
}

TextTranscriptFile::~TextTranscriptFile() {
    if (m_file != nullptr && m_owned) std::fclose(m_file);
}

bool TextTranscriptFile::Open(const std::string& path, std::string& error) {
    m_file = OpenOutput(path, m_owned, error);
    return m_file != nullptr;
}

std::string TextTranscriptFile::Line(const Entry& entry) {
    const std::string event = entry.value("event", "");
    const int port = entry.value("port", 0);
    // Must run before the filter below, which returns nothing for "port" entries themselves.
    if (event == "port") m_links[port] = entry.value("link", "");
    std::string direction = event;
    // An rx entry without "understood" counts as not understood. With the reason "line settings"
    // it becomes rx-ignored, with any other or none rx-junk.
    if (event == "rx" && !entry.value("understood", false))
        direction = entry.value("reason", "") == "line settings" ? "rx-ignored" : "rx-junk";
    else if (event != "rx" && event != "tx")
        return {};
    const auto link = m_links.find(port);
    const std::string name = link != m_links.end() ? link->second : "COM" + std::to_string(port);
    return name + " " + direction + " " + std::to_string(entry.value("baud", 0u)) + " " +
           entry.value("bytes", "") + "\n";
}

void TextTranscriptFile::Write(const Entry& entry) {
    WriteLine(m_file, Line(entry));
}

}  // namespace devsim

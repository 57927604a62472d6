/*
 * Keeps a count of unclosed opens for each COM port, fed by the transcript entries, and rewrites
 * the list after each counted change. Opening comes first, as it sets the path; with an empty
 * path, entries are ignored.
 */
#include "OpenPortsFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace devsim {

bool OpenPortsFile::Open(const std::string& path, std::string& error) {
    m_path = path;
    m_opens.clear();
    return Save(error);
}

void OpenPortsFile::Write(const Entry& entry) {
    if (m_path.empty()) return;
    const std::string event = entry.value("event", "");
    const int port = entry.value("port", 0);
    if (event == "open") {
        // Opens are counted, not flagged: two opens and one close leave 1, so the port stays
        // listed.
        ++m_opens[port];
    } else if (event == "close" && m_opens[port] > 0) {
        --m_opens[port];
    } else {
        return;
    }
    std::string error;
    // A failed save is only reported here; the counts stay, so the next change writes the full
    // list again.
    if (!Save(error)) std::fprintf(stderr, "pelvaro-devsim: %s\n", error.c_str());
}

bool OpenPortsFile::Save(std::string& error) const {
    std::string text;
    for (const auto& [port, opens] : m_opens)
        if (opens > 0) text += std::to_string(port) + "\n";
    // A reader sees the old list or the new one, never half of one.
    const std::string temporary = m_path + ".tmp" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "we");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (written && std::rename(temporary.c_str(), m_path.c_str()) == 0) return true;
    error = "cannot write the open ports " + m_path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
}

}  // namespace devsim

#pragma once
// The program's side of a simulated port, for tests: opens the link like a COM port, sets the
// line, writes frames and reads answers with a time limit.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Protocol.h"
#include "Terminal.h"
#include "UniqueFd.h"

namespace devsim {

class ClientPort {
public:
    ClientPort(const std::string& path, std::uint32_t baud, int stopBits = 1) {
        m_fd.Reset(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (m_fd.IsOpen()) SetRawLine(m_fd.Get(), baud, stopBits);
    }

    bool IsOpen() const { return m_fd.IsOpen(); }
    void Close() { m_fd.Reset(); }
    bool SetLine(std::uint32_t baud, int stopBits = 1) {
        return SetRawLine(m_fd.Get(), baud, stopBits);
    }
    bool Write(const Bytes& bytes) {
        return write(m_fd.Get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until count bytes came or the time is up; returns what came.
    Bytes Read(std::size_t count, int limitMs = 2000) {
        Bytes bytes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{m_fd.Get(), POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t buffer[512];
            const ssize_t got =
                read(m_fd.Get(), buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

private:
    UniqueFd m_fd;
};

// A fresh directory under the system's temporary folder, removed at the end.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "devsim-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace devsim

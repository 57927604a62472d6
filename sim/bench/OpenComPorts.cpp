/*
 * Keeps a set of port numbers behind a mutex and parses such a set from text. Set, Contains and
 * both moves lock before touching the set; the parser uses only local data.
 */
#include "OpenComPorts.h"

#include <charconv>
#include <utility>

OpenComPorts::OpenComPorts(OpenComPorts&& other) noexcept {
    // Only the source needs locking: no other thread can know the object under construction yet.
    const std::lock_guard lock(other.m_mutex);
    m_ports = std::move(other.m_ports);
}

OpenComPorts& OpenComPorts::operator=(OpenComPorts&& other) noexcept {
    if (this == &other) return *this;
    // Takes both mutexes without deadlock when two threads assign in opposite directions.
    const std::scoped_lock lock(m_mutex, other.m_mutex);
    m_ports = std::move(other.m_ports);
    return *this;
}

void OpenComPorts::Set(std::int32_t port, bool open) {
    const std::lock_guard lock(m_mutex);
    if (open) {
        m_ports.insert(port);
    } else {
        m_ports.erase(port);
    }
}

bool OpenComPorts::Contains(std::int32_t port) const {
    const std::lock_guard lock(m_mutex);
    return m_ports.contains(port);
}

std::optional<std::set<std::int32_t>> ParseOpenComPorts(std::string_view text) {
    std::set<std::int32_t> ports;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        std::int32_t port = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), port);
        // Junk after the number ("3x"), overflow or zero voids the whole text; empty text gives an
        // empty set.
        if (error != std::errc() || rest != line.data() + line.size() || port < 1) return {};
        ports.insert(port);
    }
    return ports;
}

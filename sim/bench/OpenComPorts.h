#pragma once
// The COM ports that are open now, as the converters' driver knows them: told from whichever
// thread opens or closes a port, asked by the listing. The stand-in libraries learn them from the
// file the device simulator keeps (one port number a line).
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

class OpenComPorts {
public:
    OpenComPorts() = default;
    OpenComPorts(OpenComPorts&& other) noexcept;
    OpenComPorts& operator=(OpenComPorts&& other) noexcept;

    void Set(std::int32_t port, bool open);
    bool Contains(std::int32_t port) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::int32_t> m_ports;
};

// The ports of the device simulator's file; nothing for text that is not one number a line.
std::optional<std::set<std::int32_t>> ParseOpenComPorts(std::string_view text);

#pragma once
// A USB control transfer as the emulated chip sees it: the setup packet and, for requests to
// the host, the bytes it answers with; or a stall.
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kSetupPacketSize = 8;

struct ControlSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    bool ToHost() const { return (requestType & 0x80) != 0; }
    bool IsVendor() const { return (requestType & 0x60) == 0x40; }
    bool IsStandard() const { return (requestType & 0x60) == 0; }
};

ControlSetup ControlSetupOf(std::span<const std::uint8_t, kSetupPacketSize> packet);

struct ControlAnswer {
    bool stalled = false;
    // For a request to the host: at most setup.length bytes.
    std::vector<std::uint8_t> data;
};

// One request as the chip received it, for tests to look at.
struct ReceivedRequest {
    ControlSetup setup;
    bool stalled = false;
};

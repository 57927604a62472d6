#pragma once
// One FT232R converter as the emulated USB bus plugs it in: what its EEPROM holds, how it
// misbehaves, and which terminal the serial driver gives it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kFt232rImageSize = 128;
using Ft232rImage = std::array<std::uint8_t, kFt232rImageSize>;

inline constexpr std::size_t kUserWordCount = kFt232rImageSize / 2;
// The 64 words after the user area (word addresses 0x40-0x7F): the chip's factory data.
inline constexpr std::size_t kFactoryWordCount = 64;
inline constexpr std::uint16_t kFirstFactoryWord = 0x40;

// A vendor request the chip answers with a stall: every time, or after it answered it normally
// `succeedFirst` times.
struct FailingRequest {
    std::uint8_t request = 0;
    unsigned succeedFirst = 0;
};

struct EmulatedFt232r {
    // The user area of the internal EEPROM (64 words).
    Ft232rImage image{};
    // What the converter was plugged in with, where that differs from `image`: the chip reads
    // its USB descriptors from the EEPROM at power-up only, so they come from here.
    std::optional<Ft232rImage> pluggedInImage;
    // Held in factory words 0x43 and 0x44 (the others read 0). Empty: those two read 0xFFFF,
    // as on a chip whose factory area is blank.
    std::optional<std::uint32_t> chipId;
    // Write and erase requests are acknowledged but change nothing, as some clones do.
    bool keepsOldContents = false;
    std::vector<FailingRequest> failingRequests;
    // Releasing the interface fails (EIO), so closing the converter reports an error.
    bool releaseFails = false;
    // "ttyUSB3"; empty: the serial driver is not bound, there is no terminal.
    std::string ttyName;
    // What /dev/<ttyName> links to, e.g. a device simulator's DIR/com3; empty: a pseudo-terminal
    // of the bus's own.
    std::string ttyTarget;
};

// The EEPROM as the chip holds it now.
struct EmulatedEeprom {
    Ft232rImage image{};
    std::array<std::uint16_t, kFactoryWordCount> factoryWords{};
};

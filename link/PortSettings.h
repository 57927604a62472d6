#pragma once
// A serial line's settings and time-outs in the link's own words, which every port driver
// translates into its system's: a Win32 DCB and COMMTIMEOUTS, a POSIX terminal's termios.
#include <array>
#include <cstdint>

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };

enum class StopBits : std::uint8_t { One, OnePointFive, Two };

// How long reads and writes may take, in milliseconds.
struct PortTimeouts {
    // An inter-byte time-out that, with both read totals 0, makes a read return at once with
    // whatever has arrived, however little.
    static constexpr std::uint32_t kReturnAtOnce = 0xFFFFFFFFu;

    // The longest pause between two bytes of one read before it returns with what it has; 0 for
    // no such limit.
    std::uint32_t interByteMs = 0;
    // The longest a whole read may take: constant + per byte asked for; both 0 for no limit.
    std::uint32_t readConstantMs = 0;
    std::uint32_t readPerByteMs = 0;
    // The longest a whole write may take: constant + per byte given; both 0 for no limit.
    std::uint32_t writeConstantMs = 0;
    std::uint32_t writePerByteMs = 0;

    bool operator==(const PortTimeouts&) const = default;
};

// The line settings the link chooses, plus the platform's whole record, so that everything else
// is put back unchanged.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;  // data bits a character
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::array<std::uint8_t, 64> platform{};

    bool operator==(const LineSettings&) const = default;
};

#pragma once
// A serial port known by its name, as the converter library gives it: "COM7" under Windows, a
// device path such as /dev/ttyUSB0 under Linux. Empty for a converter without a port. The name
// is kept as given; two names are the same port when their texts are equal (a library names each
// of its ports one way).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class PortName {
public:
    // Far more than any COM name or device path needs; a longer text is taken for damage.
    static constexpr std::size_t kMaxLength = 255;

    // No port.
    PortName() = default;

    // The name as given; nothing when `text` is no port's name: empty, longer than kMaxLength,
    // or holding anything but printable ASCII (no space, no control character, no 8-bit byte),
    // which no COM name or device node has and which every text form of ours carries unchanged.
    static std::optional<PortName> FromText(std::string_view text);
    // "COMn" for n from 1 to 2147483647; no port for any other number (the vendor library's -1;
    // Windows numbers its COM ports from 1).
    static PortName FromComNumber(std::int64_t number);

    bool IsEmpty() const { return m_text.empty(); }
    const std::string& Text() const { return m_text; }
    std::wstring WideText() const;

    // n when the name is COMn: "COM" in any case (Windows takes COM names so), then n from 1 to
    // 2147483647 in decimal without leading zeros; nothing for any other name ("COM", "COM0",
    // "COM07", "COM-1", a device path).
    std::optional<std::int32_t> ComNumber() const;

    // What a port driver is handed to open it: a device path (a name that begins with "/") as
    // it is, any other name in the Windows device namespace, "\\.\" and the name.
    std::wstring DeviceName() const;

    friend bool operator==(const PortName&, const PortName&) = default;
    friend std::strong_ordering operator<=>(const PortName&, const PortName&) = default;

private:
    explicit PortName(std::string text) : m_text(std::move(text)) {}

    std::string m_text;
};

/*
 * Builds and checks the wire frames of the three device protocols and converts bytes to and from
 * hex text. The builders cut oversized input before they write a count or checksum, so both
 * describe the bytes really sent. The checks compare the size before they look at the contents.
 * Nothing here keeps state between calls apart from the constant checksum table and the farewell
 * frame.
 */
#include "Protocol.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace devsim {
namespace {

// Each entry is the checksum of one byte, worked out bit by bit. 0xA001 is the polynomial 0x8005
// with its bits reversed, as the low bit goes first. Index 1 runs through 0xA001, 0xF001 and so on
// to 0xC0C1 after eight steps.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        table[index] = static_cast<std::uint16_t>(value);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::uint16_t Crc16Arc(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFFu]);
    return crc;
}

Bytes StickFrame(std::uint8_t code, std::uint8_t parameter, const Bytes& tail) {
    Bytes frame(kStickFrameSize, 0);
    frame[0] = code;
    frame[1] = parameter;
    // At most 20 bytes are copied; the frame starts out all zeros, so a shorter tail is padded
    // already.
    std::copy_n(tail.begin(), std::min(tail.size(), kStickFrameSize - 2), frame.begin() + 2);
    return frame;
}

const Bytes& FarewellFrame() {
    static const Bytes farewell = StickFrame(0x01, 0x00, {'E', 'n', 'd', 'e'});
    return farewell;
}

bool IsFarewell(const std::uint8_t* frame, std::size_t size) {
    const Bytes& farewell = FarewellFrame();
    // The size is compared first, so a short frame is not read past its end.
    return size == farewell.size() && std::equal(farewell.begin(), farewell.end(), frame);
}

bool ContainsFarewell(const Bytes& bytes) {
    const Bytes& farewell = FarewellFrame();
    return std::search(bytes.begin(), bytes.end(), farewell.begin(), farewell.end()) != bytes.end();
}

Bytes HandUnitFrame(std::uint8_t type, const Bytes& payload) {
    // The length field is one byte, so a longer payload is cut to 255 and the field still matches
    // what follows.
    const std::size_t length = std::min<std::size_t>(payload.size(), 255);
    Bytes frame;
    frame.reserve(length + 4);
    frame.push_back(type);
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.insert(frame.end(), payload.begin(), payload.begin() + static_cast<long>(length));
    // Taken before the checksum bytes are appended, so it covers type, length and payload.
    const std::uint16_t crc = Crc16Arc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFFu));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

bool HandUnitChecksumOk(const std::uint8_t* frame, std::size_t size) {
    // The minimum comes first because frame[1] is read next. A length byte of 3 needs a size of
    // exactly 7.
    if (size < 4 || size != std::size_t{frame[1]} + 4) return false;
    const std::uint16_t crc = Crc16Arc(frame, size - 2);
    return frame[size - 2] == (crc & 0xFFu) && frame[size - 1] == (crc >> 8);
}

std::uint8_t AdditiveChecksum(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

Bytes ConfigToolFrame(const Bytes& address, const Bytes& data) {
    Bytes body(address);
    body.insert(body.end(), data.begin(), data.end());
    if (body.size() > kConfigToolMaxCount) body.resize(kConfigToolMaxCount);
    // Reserved first: GCC 12 at -O3 warns wrongly when a two-byte vector grows by insert.
    Bytes frame;
    frame.reserve(body.size() + 4);
    frame.push_back(kConfigToolStart);
    frame.push_back(static_cast<std::uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    // Covers address and data only. Address 01 02 with data 03 gives 02 03 01 02 03 06 03: start,
    // count 3, body, sum 6, end.
    frame.push_back(AdditiveChecksum(body.data(), body.size()));
    frame.push_back(kConfigToolEnd);
    return frame;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::optional<Bytes> ParseHex(std::string_view text) {
    Bytes bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // A pair must stand together: "01 0a" gives two bytes, while a lone last digit or "0 1a"
        // fails. Empty or blank text gives an empty result, not nullopt.
        if (i + 1 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

}  // namespace devsim

#pragma once
// The three device protocols as the devices see them: line speeds, frame builders and checks.
// Written on its own, without the program's frame records, so that a fault there cannot hide
// itself behind the same fault here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

using Bytes = std::vector<std::uint8_t>;

// Line speeds of the devices.
inline constexpr std::uint32_t kStickBaud = 115200;
inline constexpr std::uint32_t kStickFastBaud = 1000000;  // after an answer in mode 2 or 3
inline constexpr std::uint32_t kHandUnitBaud = 115200;
inline constexpr std::uint32_t kConfigToolBaud = 9600;

// Radio stick: fixed 22-byte frames; byte 0 is the command (0x81 in an answer).
inline constexpr std::size_t kStickFrameSize = 22;
inline constexpr std::uint8_t kStickOpen = 0x01;
inline constexpr std::uint8_t kStickFollowUp = 0x0E;
inline constexpr std::uint8_t kStickAnswer = 0x81;

// Hand-held central unit: type, length, payload, CRC-16/ARC low byte first.
inline constexpr std::uint8_t kHandUnitProbeType = 0x01;
inline constexpr std::uint8_t kHandUnitAnswerType = 0x02;

// Configuration tool: 0x02, count, address, data, additive checksum, 0x03.
inline constexpr std::uint8_t kConfigToolStart = 0x02;
inline constexpr std::uint8_t kConfigToolEnd = 0x03;
inline constexpr std::uint8_t kConfigToolProbeAddress = 0x01;
inline constexpr std::uint8_t kConfigToolAnswerAddress = 0x81;
inline constexpr std::size_t kConfigToolMaxCount = 252;  // 2 address bytes + 250 data bytes

// CRC-16/ARC: reflected polynomial 0x8005, initial value 0, no final xor (table driven).
std::uint16_t Crc16Arc(const std::uint8_t* bytes, std::size_t count);

// A 22-byte stick frame: code, parameter, then tail (cut or padded with zeros to 20 bytes).
Bytes StickFrame(std::uint8_t code, std::uint8_t parameter, const Bytes& tail = {});
// The 22-byte frame with which the program ends every use of a port: 0x01 0x00 "Ende" 0...
const Bytes& FarewellFrame();
bool IsFarewell(const std::uint8_t* frame, std::size_t size);
// True when the farewell frame stands anywhere in bytes.
bool ContainsFarewell(const Bytes& bytes);

// Hand-held unit wire frame: type, length, payload, checksum low/high. Payload at most 255.
Bytes HandUnitFrame(std::uint8_t type, const Bytes& payload);
// Whether a whole wire frame (length + 4 bytes) carries the right checksum.
bool HandUnitChecksumOk(const std::uint8_t* frame, std::size_t size);

// Configuration-tool wire frame with the given address and data bytes (count at most 252).
Bytes ConfigToolFrame(const Bytes& address, const Bytes& data);
// Sum modulo 256 of the bytes.
std::uint8_t AdditiveChecksum(const std::uint8_t* bytes, std::size_t count);

// "01 0a ff": lower-case hex pairs separated by single spaces.
std::string Hex(const std::uint8_t* bytes, std::size_t count);
inline std::string Hex(const Bytes& bytes) {
    return Hex(bytes.data(), bytes.size());
}
// Hex pairs with optional spaces between them; nullopt for anything else.
std::optional<Bytes> ParseHex(std::string_view text);

}  // namespace devsim

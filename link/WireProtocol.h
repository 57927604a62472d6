#pragma once
// What the three device protocols are on the wire: line speeds, frame bounds, request and answer
// codes. Every byte value the link puts on or looks for on the line is named here, once.
#include <cstdint>

#include "PortSettings.h"

namespace wire {

// Line settings all three kinds share: 8 data bits, no parity, one stop bit.
inline constexpr std::uint8_t kDataBits = 8;
inline constexpr Parity kNoParity = Parity::None;
inline constexpr StopBits kOneStopBit = StopBits::One;

// The radio USB stick: fixed 22-byte frames, a code byte and 21 parameter bytes.
namespace stick {
inline constexpr std::uint32_t kBaudRate = 115200;
// The line speed the stick switches to in the modes that ask for it.
inline constexpr std::uint32_t kFastBaudRate = 1000000;
inline constexpr std::uint32_t kFrameSize = 22;
inline constexpr std::uint32_t kParameterCount = kFrameSize - 1;

inline constexpr std::uint8_t kOpeningRequest = 0x01;  // parameter 0: the mode asked for
inline constexpr std::uint8_t kFollowUpRequest = 0x0E;
// Answers carry this code; a request carrying it is itself an answer and gets none.
inline constexpr std::uint8_t kAnswerCode = 0x81;
// Parameter 0 of the answer to the follow-up when the stick accepts.
inline constexpr std::uint8_t kFollowUpAccepted = 0x00;

// Modes: the one that needs the follow-up, and the two after which the stick listens fast.
inline constexpr std::int32_t kModeWithFollowUp = 0;
inline constexpr std::int32_t kFirstFastMode = 2;
inline constexpr std::int32_t kLastFastMode = 3;

// The farewell every opened port gets before it is closed: the opening request's code with
// selector 0 and the word "Ende"; the rest of the frame is zero.
inline constexpr std::uint8_t kFarewellCode = kOpeningRequest;
inline constexpr std::uint8_t kFarewellSelector = 0x00;
inline constexpr std::uint8_t kFarewellWord[] = {0x45, 0x6E, 0x64, 0x65};  // "Ende"
}  // namespace stick

// The hand-held central unit: type, length L, L payload bytes, CRC-16/ARC low byte first.
namespace hand_unit {
inline constexpr std::uint32_t kBaudRate = 115200;
inline constexpr std::uint32_t kLengthOffset = 1;
// Bytes that tell the frame's size: type and length.
inline constexpr std::uint32_t kHeaderSize = 2;
inline constexpr std::uint32_t kChecksumSize = 2;
inline constexpr std::uint32_t kOverhead = kHeaderSize + kChecksumSize;
inline constexpr std::uint32_t kMaxPayload = 255;
inline constexpr std::uint32_t kMaxWireSize = kMaxPayload + kOverhead;  // 259

inline constexpr std::uint8_t kProbeType = 0x01;
// Answers are of this type; a request of this type is itself an answer and gets none.
inline constexpr std::uint8_t kAnswerType = 0x02;
}  // namespace hand_unit

// The configuration tool: start byte, count (address + data bytes), address, data, additive
// checksum, end byte.
namespace config_tool {
inline constexpr std::uint32_t kBaudRate = 9600;
inline constexpr std::uint8_t kStartByte = 0x02;
inline constexpr std::uint8_t kEndByte = 0x03;
inline constexpr std::uint32_t kCountOffset = 1;
// Bytes that tell the frame's size: start byte and count.
inline constexpr std::uint32_t kHeaderSize = 2;
// Start, count, checksum and end byte around the counted bytes.
inline constexpr std::uint32_t kOverhead = 4;
inline constexpr std::uint32_t kMaxAddressLength = 2;
inline constexpr std::uint32_t kMaxDataLength = 250;
// A received frame carries one address byte, so its count is 1 to 251.
inline constexpr std::uint32_t kReceivedAddressLength = 1;
inline constexpr std::uint32_t kMaxReceivedCount = kReceivedAddressLength + kMaxDataLength;
// Largest frame a count byte can announce, acceptable or not: 255 + 4.
inline constexpr std::uint32_t kMaxAnnouncedWireSize = 0xFF + kOverhead;

inline constexpr std::uint8_t kProbeAddress = 0x01;
inline constexpr std::uint8_t kAnswerAddress = 0x81;
// Requests to this address get no answer.
inline constexpr std::uint8_t kUnansweredAddress = 0xD1;
}  // namespace config_tool

}  // namespace wire

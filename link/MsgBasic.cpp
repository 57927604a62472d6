/*
 * Keeps each record in one buffer that the getters expose through the layout of a device kind, and
 * converts hand-unit and configuration-tool records to their wire forms. The getters return
 * pointers into the record itself, so whatever is written through them is what the checksum and
 * encoding functions see. A checksum function has to run after the last change to a record and
 * before its encoder, which only copies the stored value. Decoding goes the other way and
 * recomputes the sum to compare it with the received one.
 */
#include "MsgBasic.h"

#include <cstring>

CMsgBasic::CMsgBasic() {
    // The whole buffer starts zeroed: bytes a sender leaves alone can never carry leftovers.
    std::memset(m_buffer.bytes, 0, sizeof(m_buffer.bytes));
}

// The limit is the size of the concrete kind, not of the shared buffer: in a 255-byte
// configuration-tool record, offset 250 takes 5 bytes but not 6. A refused call changes nothing.
HRESULT CMsgBasic::SetData(const std::uint8_t* source, std::uint32_t offset, std::uint32_t count) {
    // 64-bit sum, so an offset + count that wraps 32 bits cannot slip past the size test.
    const std::uint64_t end = std::uint64_t{offset} + count;
    if (source == nullptr || count == 0 || end > GetSize()) return E_FAIL;
    std::memmove(m_buffer.bytes + offset, source, count);
    return S_OK;
}

std::uint8_t* CMsgBasic::GetBuffer() {
    return m_buffer.bytes;
}

HRESULT CMsgBasic::Clear() {
    // Only the first 32 bytes are zeroed, so a hand-unit record keeps its payload from index 30 on
    // and its checksum.
    std::memset(m_buffer.bytes, 0, kClearedBytes);
    return S_OK;
}

DeviceFrame* CMsgBasic::GetDeviceFrame() {
    return &m_buffer.device;
}
std::uint8_t* CMsgBasic::GetSpareFrame() {
    return m_buffer.bytes;
}
TKFrame* CMsgBasic::GetTKFrame() {
    return &m_buffer.tk;
}
KPEFrame* CMsgBasic::GetKPEFrame() {
    return &m_buffer.kpe;
}

namespace {

// Feeds one byte in, lowest bit first. The low bits are compared before the shift drops them, and
// 0xA001 is the polynomial 0x8005 with its bits reversed. From a CRC of 0, byte 0x01 gives 0xA001
// after the first bit and 0xC0C1 after the eighth.
std::uint16_t UpdateCrc16Arc(std::uint16_t crc, std::uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool lowBitDiffers = ((byte ^ crc) & 1u) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (lowBitDiffers) crc ^= 0xA001u;
        byte = static_cast<std::uint8_t>(byte >> 1);
    }
    return crc;
}

}  // namespace

std::uint16_t Crc16Arc(const std::uint8_t* bytes, std::uint32_t count) {
    std::uint16_t crc = 0;
    for (std::uint32_t i = 0; i < count; ++i) crc = UpdateCrc16Arc(crc, bytes[i]);
    return crc;
}

HRESULT ComputeTKChecksum(CMsgTK& record) {
    TKFrame& frame = *record.GetTKFrame();
    frame.checksum[0] = 0;
    frame.checksum[1] = 0;
    std::uint16_t crc = 0;
    crc = UpdateCrc16Arc(crc, frame.type);
    crc = UpdateCrc16Arc(crc, frame.length);
    for (std::uint32_t i = 0; i < frame.length; ++i) crc = UpdateCrc16Arc(crc, frame.payload[i]);
    // A CRC of 0x9001 is stored as 0x01, 0x90.
    frame.checksum[0] = static_cast<std::uint8_t>(crc & 0xFFu);
    frame.checksum[1] = static_cast<std::uint8_t>(crc >> 8);
    return S_OK;
}

// Closes the gap between the used payload and the checksum field: with a length of 5, the checksum
// goes to bytes 7 and 8 and the result is 9.
std::uint32_t EncodeTKFrame(CMsgTK& record, std::uint8_t* destination) {
    const TKFrame& frame = *record.GetTKFrame();
    std::uint32_t at = 0;
    destination[at++] = frame.type;
    destination[at++] = frame.length;
    std::memcpy(destination + at, frame.payload, frame.length);
    at += frame.length;
    destination[at++] = frame.checksum[0];
    destination[at++] = frame.checksum[1];
    return at;
}

HRESULT ComputeKPEChecksum(CMsgKPE& record) {
    KPEFrame& frame = *record.GetKPEFrame();
    // Lengths beyond the fields are cut to the fields: the sum never reads past the record.
    const std::uint32_t addressLength = frame.addressLength <= CMsgKPE::kMaxAddressLength
                                            ? frame.addressLength
                                            : CMsgKPE::kMaxAddressLength;
    const std::uint32_t dataLength =
        frame.dataLength <= CMsgKPE::kMaxDataLength ? frame.dataLength : CMsgKPE::kMaxDataLength;
    // The sum wraps at 256: 0xF0 + 0x20 leaves 0x10.
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < addressLength; ++i)
        sum = static_cast<std::uint8_t>(sum + frame.address[i]);
    for (std::uint32_t i = 0; i < dataLength; ++i)
        sum = static_cast<std::uint8_t>(sum + frame.data[i]);
    frame.checksum = sum;
    return S_OK;
}

HRESULT EncodeKPEFrame(CMsgKPE& record, std::uint8_t* destination) {
    const KPEFrame& frame = *record.GetKPEFrame();
    if (destination == nullptr || frame.addressLength > CMsgKPE::kMaxAddressLength ||
        frame.dataLength > CMsgKPE::kMaxDataLength) {
        return E_FAIL;
    }
    std::memset(destination, 0, CMsgKPE::kFrameSize);
    std::uint32_t at = 0;
    destination[at++] = CMsgKPE::kStartByte;
    destination[at++] = static_cast<std::uint8_t>(frame.addressLength + frame.dataLength);
    std::memcpy(destination + at, frame.address, frame.addressLength);
    at += frame.addressLength;
    std::memcpy(destination + at, frame.data, frame.dataLength);
    at += frame.dataLength;
    destination[at++] = frame.checksum;
    // With 2 address and 250 data bytes this is index 255, the last of the 256-byte destination
    // and one past the zeroed part.
    destination[at] = CMsgKPE::kEndByte;
    return S_OK;
}

HRESULT DecodeKPEFrame(CMsgKPE& record, const std::uint8_t* source) {
    KPEFrame& frame = *record.GetKPEFrame();
    // Cleared before any check, so a refused source leaves no old frame behind.
    std::memset(&frame, 0, sizeof(frame));
    if (source == nullptr) return E_FAIL;
    const std::uint8_t count = source[wire::config_tool::kCountOffset];
    // A received frame carries one address byte, so its count is 1 + data length; a count of 0
    // or one past the largest frame has no such reading and is refused.
    if (count == 0 || count > wire::config_tool::kMaxReceivedCount) return E_FAIL;
    frame.addressLength = wire::config_tool::kReceivedAddressLength;
    // A count of 4 means 3 data bytes, which puts the checksum at source[6]. The count limit above
    // keeps the copy within the data field.
    frame.dataLength = static_cast<std::uint8_t>(count - frame.addressLength);
    frame.address[0] = source[2];
    std::memcpy(frame.data, source + 3, frame.dataLength);
    // Held apart because the next call overwrites frame.checksum; after a mismatch the record
    // holds the computed sum, not the received one.
    const std::uint8_t received = source[3 + frame.dataLength];
    ComputeKPEChecksum(record);
    return received == frame.checksum ? S_OK : E_FAIL;
}

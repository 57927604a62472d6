#pragma once
// The frame records of the three device protocols: one 274-byte buffer read through the layout
// of the record's own kind.
#include <cstdint>

#include "Result.h"
#include "WireProtocol.h"

// 22-byte frame of the radio USB stick; on the wire as it stands.
struct DeviceFrame {
    std::uint8_t code;            // command in a request, 0x81 in an answer
    std::uint8_t parameters[21];  // meaning set by each command
};
static_assert(sizeof(DeviceFrame) == 22);

// Hand-held central unit record; on the wire: type, length, payload, checksum (low byte first).
struct TKFrame {
    std::uint8_t type;
    std::uint8_t length;  // payload bytes, 0 to 255
    std::uint8_t payload[270];
    std::uint8_t checksum[2];  // CRC-16/ARC, low byte first, at this fixed place
};
static_assert(sizeof(TKFrame) == 274);

// Configuration tool record; on the wire between start byte 0x02 and end byte 0x03.
struct KPEFrame {
    std::uint8_t dataLength;  // 0 to 250
    std::uint8_t address[2];
    std::uint8_t addressLength;  // 0 to 2
    std::uint8_t data[250];
    std::uint8_t checksum;  // sum of used address and data bytes, modulo 256
};
static_assert(sizeof(KPEFrame) == 255);

class CMsgBasic {
public:
    static constexpr std::uint32_t kBufferSize = 274;
    // Bytes that construction and Clear zero: a whole device frame and the other headers.
    static constexpr std::uint32_t kClearedBytes = 32;

    CMsgBasic();
    CMsgBasic(const CMsgBasic&) = default;
    CMsgBasic& operator=(const CMsgBasic&) = default;

    // The virtual operations keep this slot order.
    virtual std::uint32_t GetSize() const = 0;
    virtual HRESULT SetData(const std::uint8_t* source, std::uint32_t offset, std::uint32_t count);
    virtual std::uint8_t* GetBuffer();
    virtual HRESULT Clear();
    virtual DeviceFrame* GetDeviceFrame();
    // The buffer with no layout of its own. Nothing calls it; it keeps its slot so the
    // operations after it keep theirs.
    virtual std::uint8_t* GetSpareFrame();
    virtual TKFrame* GetTKFrame();
    virtual KPEFrame* GetKPEFrame();
    virtual ~CMsgBasic() = default;

private:
    // One buffer seen through the layout of each kind (GCC defines reading a union member other
    // than the one last written).
    union Buffer {
        std::uint8_t bytes[kBufferSize];
        DeviceFrame device;
        TKFrame tk;
        KPEFrame kpe;
    } m_buffer;
};

class CMsgDevice final : public CMsgBasic {
public:
    static constexpr std::uint32_t kFrameSize = wire::stick::kFrameSize;
    std::uint32_t GetSize() const override { return kFrameSize; }
};

class CMsgTK final : public CMsgBasic {
public:
    static constexpr std::uint32_t kFrameSize = 274;
    // Largest wire frame: type, length, 255 payload bytes, two checksum bytes.
    static constexpr std::uint32_t kMaxWireSize = wire::hand_unit::kMaxWireSize;
    std::uint32_t GetSize() const override { return kFrameSize; }
};

class CMsgKPE final : public CMsgBasic {
public:
    static constexpr std::uint32_t kFrameSize = 255;
    // The sender encodes into this many bytes.
    static constexpr std::uint32_t kWireBufferSize = 256;
    // The receiver takes in the largest frame any count byte can announce, so it can consume
    // even a frame it is going to refuse whole.
    static constexpr std::uint32_t kReceiveBufferSize = wire::config_tool::kMaxAnnouncedWireSize;
    static constexpr std::uint32_t kMaxAddressLength = wire::config_tool::kMaxAddressLength;
    static constexpr std::uint32_t kMaxDataLength = wire::config_tool::kMaxDataLength;
    static constexpr std::uint8_t kStartByte = wire::config_tool::kStartByte;
    static constexpr std::uint8_t kEndByte = wire::config_tool::kEndByte;
    std::uint32_t GetSize() const override { return kFrameSize; }
};

// CRC-16/ARC (reflected 0x8005, initial 0, no final xor) of count bytes.
std::uint16_t Crc16Arc(const std::uint8_t* bytes, std::uint32_t count);
// CRC-16/ARC over type, length and the used payload; stored low byte first. Always 0.
HRESULT ComputeTKChecksum(CMsgTK& record);
// Writes the wire form (type, length, payload, checksum low/high) into destination, which must
// hold CMsgTK::kMaxWireSize bytes; returns the number of bytes written.
std::uint32_t EncodeTKFrame(CMsgTK& record, std::uint8_t* destination);
// Additive checksum over the used address and data bytes. Always 0.
HRESULT ComputeKPEChecksum(CMsgKPE& record);
// Wire form into a 256-byte destination; E_FAIL (nothing written) for lengths beyond the record.
HRESULT EncodeKPEFrame(CMsgKPE& record, std::uint8_t* destination);
// Record from wire bytes (one address byte assumed); E_FAIL on a checksum mismatch (record
// filled all the same) and on a count byte of 0 or above 251 (record cleared).
HRESULT DecodeKPEFrame(CMsgKPE& record, const std::uint8_t* source);

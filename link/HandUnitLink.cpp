// The hand-held central unit: CMsgTK frames at 115200 baud, one probe, accepted when a type-2
// frame comes back.
#include "Exchange.h"
#include "SerialPort.h"

namespace hand_unit = wire::hand_unit;

namespace {

bool IsHandUnitAnswer(CMsgTK& frame) {
    return frame.GetTKFrame()->type == hand_unit::kAnswerType;
}

// A request that is itself an answer gets none.
bool IsUnansweredHandUnitRequest(CMsgTK& frame) {
    return IsHandUnitAnswer(frame);
}

// ReceiveFrame asks this first with no bytes, then again after each read that brought some, so the
// length byte is looked at only once the header is in. A length of 5 then gives 9 bytes in all.
std::uint32_t HandUnitFrameSize(const std::uint8_t* received, std::uint32_t count) {
    if (count < hand_unit::kHeaderSize) return hand_unit::kHeaderSize;
    return received[hand_unit::kLengthOffset] + hand_unit::kOverhead;
}

LineChoice HandUnitLine(const CSerialPort& /*link*/) {
    return {hand_unit::kBaudRate, wire::kDataBits, wire::kNoParity, wire::kOneStopBit};
}

HRESULT HandUnitProbe(CSerialPort& link, const LineChoice& line) {
    CMsgTK request;
    request.GetTKFrame()->type = hand_unit::kProbeType;
    request.GetTKFrame()->length = 0;
    return ProbeTakingAnyAnswer(link, request, &CSerialPort::TransactTKFrame, line);
}

}  // namespace

const DeviceHandshake kHandUnitHandshake{HandUnitLine, HandUnitProbe};

HRESULT CSerialPort::SendTKFrame(CMsgTK* frame) {
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    // Must come before encoding, which copies the stored checksum as it stands. It writes into the
    // caller's frame.
    ComputeTKChecksum(*frame);
    std::uint8_t encoded[CMsgTK::kMaxWireSize];
    const std::uint32_t size = EncodeTKFrame(*frame, encoded);
    return WriteAll(encoded, size, false);
}

HRESULT CSerialPort::ReceiveTKFrame(CMsgTK* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    // Straight into the record: even a length of 255 (259 bytes) fits its 274-byte buffer.
    static_assert(hand_unit::kMaxWireSize <= CMsgBasic::kBufferSize);
    // The bytes land in wire order, so with a length of 5 the two checksum bytes sit in payload[5]
    // and payload[6], not in the record's checksum field at offset 272.
    return ReceiveFrame(HandUnitFrameSize, frame->GetBuffer(), CMsgBasic::kBufferSize, ioError);
}

HRESULT CSerialPort::TransactTKFrame(CMsgTK* request, CMsgTK** reply) {
    static constexpr ExchangeRules<CMsgTK> kRules{&CSerialPort::SendTKFrame,
                                                  &CSerialPort::ReceiveTKFrame, IsHandUnitAnswer,
                                                  IsUnansweredHandUnitRequest};
    return Transact(request, reply, kRules);
}

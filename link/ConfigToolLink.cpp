// The configuration tool: CMsgKPE frames at 9600 baud, one probe, accepted when a frame from
// the answer address comes back.
#include "Exchange.h"
#include "SerialPort.h"

namespace config_tool = wire::config_tool;

namespace {

bool IsConfigToolAnswer(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == config_tool::kAnswerAddress;
}

bool IsUnansweredConfigToolRequest(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == config_tool::kUnansweredAddress;
}

// Every count byte announces a size, even one that no record can hold: the frame is taken
// whole by that size and refused afterwards, so none of its bytes is left to pass for a frame.
std::uint32_t ConfigToolFrameSize(const std::uint8_t* received, std::uint32_t count) {
    if (count < config_tool::kHeaderSize) return config_tool::kHeaderSize;
    return received[config_tool::kCountOffset] + config_tool::kOverhead;
}

LineChoice ConfigToolLine(const CSerialPort& /*link*/) {
    return {config_tool::kBaudRate, wire::kDataBits, wire::kNoParity, wire::kOneStopBit};
}

HRESULT ConfigToolProbe(CSerialPort& link, const LineChoice& line) {
    CMsgKPE request;
    KPEFrame& frame = *request.GetKPEFrame();
    frame.address[0] = config_tool::kProbeAddress;
    frame.addressLength = 1;
    frame.dataLength = 0;
    return ProbeTakingAnyAnswer(link, request, &CSerialPort::TransactKPEFrame, line);
}

}  // namespace

const DeviceHandshake kConfigToolHandshake{ConfigToolLine, ConfigToolProbe};

HRESULT CSerialPort::SendKPEFrame(CMsgKPE* frame) {
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    ComputeKPEChecksum(*frame);
    std::uint8_t encoded[CMsgKPE::kWireBufferSize];
    if (EncodeKPEFrame(*frame, encoded) != S_OK) return E_FAIL;
    const KPEFrame& fields = *frame->GetKPEFrame();
    return WriteAll(encoded, fields.addressLength + fields.dataLength + config_tool::kOverhead,
                    false);
}

HRESULT CSerialPort::ReceiveKPEFrame(CMsgKPE* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    std::uint8_t received[CMsgKPE::kReceiveBufferSize] = {};
    if (ReceiveFrame(ConfigToolFrameSize, received, sizeof(received), ioError) != S_OK)
        return E_FAIL;
    // The decoder refuses a count of 0 or above 251, and a frame whose checksum does not match:
    // either way the exchange then waits for the next frame instead of trusting these bytes.
    return DecodeKPEFrame(*frame, received);
}

HRESULT CSerialPort::TransactKPEFrame(CMsgKPE* request, CMsgKPE** reply) {
    static constexpr ExchangeRules<CMsgKPE> kRules{
        &CSerialPort::SendKPEFrame, &CSerialPort::ReceiveKPEFrame, IsConfigToolAnswer,
        IsUnansweredConfigToolRequest};
    return Transact(request, reply, kRules);
}

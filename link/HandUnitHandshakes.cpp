// The hand-held central unit (CMsgTK frames at 115200 baud) and the configuration tool (CMsgKPE
// frames at 9600 baud): one probe each, accepted when an answer of the kind comes back.
#include <memory>

#include "SerialPort.h"

namespace {

constexpr std::uint8_t kTKProbeType = 0x01;
constexpr std::uint8_t kKPEProbeAddress = 0x01;

}  // namespace

HRESULT CSerialPort::OpenTKPort(const wchar_t* deviceName) {
    const LineChoice line{kDefaultBaudRate, 8, 0, 0};
    CMsgTK request;
    return OpenWithHandshake(deviceName, line, [this, &request, &line]() -> HRESULT {
        request.GetTKFrame()->type = kTKProbeType;
        request.GetTKFrame()->length = 0;
        CMsgTK* rawAnswer = nullptr;
        if (TransactTKFrame(&request, &rawAnswer) != S_OK) return E_FAIL;
        std::unique_ptr<CMsgTK> answer(rawAnswer);
        ApplyLine(line);
        DrainInput();
        return S_OK;
    });
}

HRESULT CSerialPort::OpenKPEPort(const wchar_t* deviceName) {
    const LineChoice line{kConfigToolBaudRate, 8, 0, 0};
    CMsgKPE request;
    return OpenWithHandshake(deviceName, line, [this, &request, &line]() -> HRESULT {
        KPEFrame& frame = *request.GetKPEFrame();
        frame.address[0] = kKPEProbeAddress;
        frame.addressLength = 1;
        frame.dataLength = 0;
        CMsgKPE* rawAnswer = nullptr;
        if (TransactKPEFrame(&request, &rawAnswer) != S_OK) return E_FAIL;
        std::unique_ptr<CMsgKPE> answer(rawAnswer);
        ApplyLine(line);
        DrainInput();
        return S_OK;
    });
}

HRESULT CSerialPort::SendTKFrame(CMsgTK* frame) {
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    ComputeTKChecksum(*frame);
    std::uint8_t wire[CMsgTK::kMaxWireSize];
    const std::uint32_t size = EncodeTKFrame(*frame, wire);
    return WriteAll(wire, size, false);
}

HRESULT CSerialPort::SendKPEFrame(CMsgKPE* frame) {
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    ComputeKPEChecksum(*frame);
    std::uint8_t wire[CMsgKPE::kWireBufferSize];
    if (EncodeKPEFrame(*frame, wire) != S_OK) return E_FAIL;
    const KPEFrame& fields = *frame->GetKPEFrame();
    return WriteAll(wire, fields.addressLength + fields.dataLength + 4u, false);
}

HRESULT CSerialPort::ReceiveTKFrame(CMsgTK* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    // Straight into the record: even a length of 255 (259 bytes) fits its 274-byte buffer.
    return ReceiveFrame(FrameKind::TK, frame->GetBuffer(), CMsgBasic::kBufferSize, ioError);
}

HRESULT CSerialPort::ReceiveKPEFrame(CMsgKPE* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    std::uint8_t wire[CMsgKPE::kWireBufferSize] = {};
    if (ReceiveFrame(FrameKind::KPE, wire, sizeof(wire), ioError) != S_OK) return E_FAIL;
    // A frame whose checksum does not match is refused like one that never came whole: the
    // exchange then waits for the next frame instead of trusting damaged bytes.
    return DecodeKPEFrame(*frame, wire);
}

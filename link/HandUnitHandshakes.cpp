// The hand-held central unit (CMsgTK frames at 115200 baud) and the configuration tool (CMsgKPE
// frames at 9600 baud): one probe each, accepted when an answer of the kind comes back.
#include <memory>
#include <new>

#include "SerialPort.h"

namespace {

constexpr std::uint8_t kTKProbeType = 0x01;
constexpr std::uint8_t kTKAnswerType = 0x02;
constexpr std::uint8_t kKPEProbeAddress = 0x01;
constexpr std::uint8_t kKPEAnswerAddress = 0x81;
constexpr std::uint8_t kKPEUnansweredAddress = 0xD1;

bool IsAnswer(CMsgTK& frame) {
    return frame.GetTKFrame()->type == kTKAnswerType;
}
bool IsAnswer(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == kKPEAnswerAddress;
}
bool IsUnanswered(CMsgTK& frame) {
    return frame.GetTKFrame()->type == kTKAnswerType;
}
bool IsUnanswered(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == kKPEUnansweredAddress;
}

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

// The exchange is the same for both kinds; only the record, sender and receiver differ.
template <typename Record>
HRESULT CSerialPort::Transact(Record* request, Record** reply,
                              HRESULT (CSerialPort::*send)(Record*),
                              HRESULT (CSerialPort::*receive)(Record*, std::uint32_t*)) {
    if (Aborted() || reply == nullptr) return E_FAIL;
    *reply = nullptr;
    if (request == nullptr || m_hPort == nullptr) return E_FAIL;

    CLockHold hold(m_Lock);
    if ((this->*send)(request) != S_OK) return E_FAIL;
    if (IsUnanswered(*request)) return S_OK;

    m_pDriver->Sleep(kPauseAfterSendMs);
    std::unique_ptr<Record> answer(new (std::nothrow) Record);
    if (answer == nullptr) return E_FAIL;
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        if (Aborted()) return E_FAIL;
        std::uint32_t ioError = 1;
        if ((this->*receive)(answer.get(), &ioError) == S_OK) {
            if (IsAnswer(*answer)) {
                *reply = answer.release();
                return S_OK;
            }
        } else if (ioError != 0) {
            return E_FAIL;
        }
        m_pDriver->Sleep(kPauseAfterNoAnswerMs);
    }
    return E_FAIL;
}

HRESULT CSerialPort::TransactTKFrame(CMsgTK* request, CMsgTK** reply) {
    return Transact(request, reply, &CSerialPort::SendTKFrame, &CSerialPort::ReceiveTKFrame);
}

HRESULT CSerialPort::TransactKPEFrame(CMsgKPE* request, CMsgKPE** reply) {
    return Transact(request, reply, &CSerialPort::SendKPEFrame, &CSerialPort::ReceiveKPEFrame);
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

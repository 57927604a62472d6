// The radio USB stick: 22-byte frames at 115200 baud, an opening request answered with the
// requested mode, and a mode-dependent continuation.
#include <memory>

#include "Exchange.h"
#include "SerialPort.h"

namespace stick = wire::stick;

namespace {

bool IsStickAnswer(CMsgDevice& frame) {
    return frame.GetDeviceFrame()->code == stick::kAnswerCode;
}

// A request that is itself an answer gets none.
bool IsUnansweredStickRequest(CMsgDevice& frame) {
    return IsStickAnswer(frame);
}

std::uint32_t StickFrameSize(const std::uint8_t* /*received*/, std::uint32_t /*count*/) {
    return stick::kFrameSize;
}

bool ListensFastAfterwards(std::int32_t mode) {
    return mode >= stick::kFirstFastMode && mode <= stick::kLastFastMode;
}

// The link's own byte size, parity and stop bits at 115200 baud, whatever an earlier opening
// left in m_nBaudRate (the opening's Disconnect puts it back to 115200 too).
LineChoice StickLine(const CSerialPort& link) {
    return {CSerialPort::kDefaultBaudRate, link.m_nByteSize, link.m_nParity, link.m_nStopBits};
}

// The opening request with the link's mode, answered with that mode; then the mode's own
// continuation: the fast line, or the follow-up request.
HRESULT StickProbe(CSerialPort& link, const LineChoice& /*line*/) {
    CMsgDevice request;
    DeviceFrame& frame = *request.GetDeviceFrame();
    frame.code = stick::kOpeningRequest;
    frame.parameters[0] = static_cast<std::uint8_t>(link.m_nMode & 0xFF);
    CMsgDevice* rawAnswer = nullptr;
    if (link.TransactDeviceFrame(&request, &rawAnswer) != S_OK) return E_FAIL;
    std::unique_ptr<CMsgDevice> answer(rawAnswer);
    // A mode outside one byte can never be echoed, so it never matches.
    if (answer == nullptr ||
        static_cast<std::int32_t>(answer->GetDeviceFrame()->parameters[0]) != link.m_nMode) {
        return E_FAIL;
    }
    answer.reset();

    if (ListensFastAfterwards(link.m_nMode)) {
        if (link.ApplyLine({CSerialPort::kFastStickBaudRate, link.m_nByteSize, link.m_nParity,
                            link.m_nStopBits}) != S_OK) {
            return E_FAIL;
        }
        link.m_nBaudRate = CSerialPort::kFastStickBaudRate;
        link.DrainInput();
    } else if (link.m_nMode == stick::kModeWithFollowUp) {
        request.Clear();
        request.GetDeviceFrame()->code = stick::kFollowUpRequest;
        CMsgDevice* rawFollowUp = nullptr;
        if (link.TransactDeviceFrame(&request, &rawFollowUp) != S_OK) return E_FAIL;
        std::unique_ptr<CMsgDevice> followUp(rawFollowUp);
        if (followUp == nullptr ||
            followUp->GetDeviceFrame()->parameters[0] != stick::kFollowUpAccepted) {
            return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace

const DeviceHandshake kStickHandshake{StickLine, StickProbe};

HRESULT CSerialPort::SendDeviceFrame(CMsgDevice* frame, std::int32_t force) {
    if ((Aborted() && force == 0) || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    return WriteAll(frame->GetBuffer(), CMsgDevice::kFrameSize, force != 0);
}

HRESULT CSerialPort::SendDeviceRequest(CMsgDevice* frame) {
    return SendDeviceFrame(frame, 0);
}

HRESULT CSerialPort::ReceiveDeviceFrame(CMsgDevice* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    return ReceiveFrame(StickFrameSize, frame->GetBuffer(), frame->GetSize(), ioError);
}

HRESULT CSerialPort::TransactDeviceFrame(CMsgDevice* request, CMsgDevice** reply) {
    static constexpr ExchangeRules<CMsgDevice> kRules{&CSerialPort::SendDeviceRequest,
                                                      &CSerialPort::ReceiveDeviceFrame,
                                                      IsStickAnswer, IsUnansweredStickRequest};
    return Transact(request, reply, kRules);
}

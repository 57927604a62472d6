// The radio USB stick: 22-byte frames at 115200 baud, an opening request answered with the
// requested mode, and a mode-dependent continuation.
#include <memory>

#include "SerialPort.h"

namespace {

constexpr std::uint8_t kOpeningRequest = 0x01;
constexpr std::uint8_t kFollowUpRequest = 0x0E;

}  // namespace

HRESULT CSerialPort::OpenStickPort(const wchar_t* deviceName) {
    CMsgDevice request;
    // The opener's own Disconnect has just put m_nBaudRate back to 115200 when this runs.
    auto handshake = [this, &request]() -> HRESULT {
        DeviceFrame& frame = *request.GetDeviceFrame();
        frame.code = kOpeningRequest;
        frame.parameters[0] = static_cast<std::uint8_t>(m_nMode & 0xFF);
        CMsgDevice* rawAnswer = nullptr;
        if (TransactDeviceFrame(&request, &rawAnswer) != S_OK) return E_FAIL;
        std::unique_ptr<CMsgDevice> answer(rawAnswer);
        // A mode outside one byte can never be echoed, so it never matches.
        if (answer == nullptr ||
            static_cast<std::int32_t>(answer->GetDeviceFrame()->parameters[0]) != m_nMode) {
            return E_FAIL;
        }
        answer.reset();

        if (m_nMode == 2 || m_nMode == 3) {
            ApplyLine({kFastStickBaudRate, m_nByteSize, m_nParity, m_nStopBits});
            m_nBaudRate = kFastStickBaudRate;
            DrainInput();
        } else if (m_nMode == 0) {
            request.Clear();
            request.GetDeviceFrame()->code = kFollowUpRequest;
            CMsgDevice* rawFollowUp = nullptr;
            if (TransactDeviceFrame(&request, &rawFollowUp) != S_OK) return E_FAIL;
            std::unique_ptr<CMsgDevice> followUp(rawFollowUp);
            if (followUp == nullptr || followUp->GetDeviceFrame()->parameters[0] != 0x00) {
                return E_FAIL;
            }
        }
        return S_OK;
    };
    // The opening's Disconnect puts m_nBaudRate back to 115200 first, so a stick is always
    // opened at 115200 whatever an earlier opening left there.
    return OpenWithHandshake(deviceName, {kDefaultBaudRate, m_nByteSize, m_nParity, m_nStopBits},
                             handshake);
}

HRESULT CSerialPort::ReceiveDeviceFrame(CMsgDevice* frame, std::uint32_t* ioError) {
    if (ioError == nullptr) return E_FAIL;
    *ioError = 1;
    if (Aborted() || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    return ReceiveFrame(FrameKind::Device, frame->GetBuffer(), frame->GetSize(), ioError);
}

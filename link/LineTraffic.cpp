// Bytes on the open port, the same for every device kind: writing a whole frame, draining what
// is pending, and receiving one frame of the size its first bytes announce.
#include <algorithm>

#include "SerialPort.h"

HRESULT CSerialPort::WriteAll(const std::uint8_t* bytes, std::uint32_t size, bool force) {
    CLockHold hold(m_Lock);
    std::uint32_t written = 0;
    int retries = 0;
    for (;;) {
        if (Aborted() && !force) return E_FAIL;
        std::uint32_t moved = 0;
        const PortStatus status = m_pDriver->Write(m_hPort, bytes + written, size - written, moved);
        // A driver that claims more than it was given cannot push the count past the frame.
        moved = std::min(moved, size - written);
        if (status.Ok() && moved == size - written) return S_OK;
        if (++retries > kWriteRetries) {
            // The last call's error, if it failed; a write that timed out every time has none.
            NoteFailure(OpeningEnd::TransferFailed, status);
            return E_FAIL;
        }
        m_pDriver->Sleep(kPauseBeforeRetryMs);
        written += moved;
    }
}

HRESULT CSerialPort::DrainInput() {
    if (m_hPort == nullptr) return E_FAIL;
    std::uint8_t scratch[wire::stick::kFrameSize];
    for (;;) {
        std::uint32_t got = 0;
        if (!m_pDriver->Read(m_hPort, scratch, sizeof(scratch), got) || got == 0) break;
    }
    return S_OK;
}

HRESULT CSerialPort::ReceiveFrame(FrameSizeRule frameSize, std::uint8_t* buffer,
                                  std::uint32_t capacity, std::uint32_t* ioError) {
    CLockHold hold(m_Lock);
    std::uint32_t received = 0;
    std::uint32_t expected = frameSize(buffer, received);
    int idle = 0;
    for (;;) {
        std::uint32_t got = 0;
        const PortStatus status =
            m_pDriver->Read(m_hPort, buffer + received, expected - received, got);
        if (!status) {
            NoteFailure(OpeningEnd::TransferFailed, status);
            *ioError = 1;
            return E_FAIL;
        }
        // Never trust the driver beyond what was asked for.
        got = std::min(got, expected - received);
        if (got > 0) {
            m_openingSoFar.bytesReceived = true;
            received += got;
            expected = std::max(expected, frameSize(buffer, received));
            if (expected > capacity) {  // each kind's buffer holds its largest frame; stay inside
                *ioError = 0;
                return E_FAIL;
            }
            if (received >= expected) {
                *ioError = 0;
                return S_OK;
            }
            m_pDriver->Sleep(kPauseAfterDataMs);
            idle = 1;
        } else {
            m_pDriver->Sleep(kPauseAfterNothingMs);
            ++idle;
        }
        if (idle >= kIdleReadsToGiveUp) {
            *ioError = 0;
            return E_FAIL;
        }
    }
}

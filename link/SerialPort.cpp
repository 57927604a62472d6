#include "SerialPort.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

CSerialPort::CSerialPort()
    : m_OwnedDriver(CreatePlatformPortDriver()), m_pDriver(m_OwnedDriver.get()) {}

CSerialPort::CSerialPort(IPortDriver& driver) : m_pDriver(&driver) {}

HRESULT CSerialPort::ConnectStick(std::int32_t portNumber) {
    return SearchPorts(portNumber, &CSerialPort::OpenStickPort);
}

HRESULT CSerialPort::ConnectTK(std::int32_t portNumber) {
    return SearchPorts(portNumber, &CSerialPort::OpenTKPort);
}

HRESULT CSerialPort::ConnectKPE(std::int32_t portNumber) {
    return SearchPorts(portNumber, &CSerialPort::OpenKPEPort);
}

HRESULT CSerialPort::SearchPorts(std::int32_t portNumber, Opener opener) {
    if (portNumber != -1) {
        m_nFirstPort = static_cast<std::uint32_t>(portNumber);
        m_nLastPort = static_cast<std::uint32_t>(portNumber);
    }
    const std::uint32_t first = m_nFirstPort;
    const std::uint32_t last = m_nLastPort;
    if (first <= last) {
        // Stops on reaching the last number rather than past it, so a range that ends at the
        // largest number cannot wrap around and run for ever.
        for (std::uint32_t port = first;; ++port) {
            if (Aborted()) return E_FAIL;
            m_bBusy = 1;
            if (m_pOwner != nullptr) m_pOwner->PostPortTry(port);
            wchar_t deviceName[32];
            std::swprintf(deviceName, sizeof(deviceName) / sizeof(deviceName[0]), L"\\\\.\\COM%u",
                          port);
            if (!IsPortExcluded(port) && (this->*opener)(deviceName) == S_OK) {
                m_nCurrentPort = static_cast<std::int32_t>(port);
                return S_OK;
            }
            if (port == last) break;
        }
    }
    m_pDriver->Sleep(kPauseAfterFailedSearchMs);
    return E_FAIL;
}

HRESULT CSerialPort::OpenWithHandshake(const wchar_t* deviceName, const LineChoice& line,
                                       const Handshake& handshake) {
    Disconnect();
    if (deviceName == nullptr || deviceName[0] == L'\0') return E_FAIL;
    const PortHandle port = m_pDriver->Open(deviceName);
    if (port == nullptr) return E_FAIL;

    CLockHold hold(m_Lock);
    CommTimeouts savedTimeouts;
    m_pDriver->GetTimeouts(port, savedTimeouts);
    CommTimeouts timeouts = savedTimeouts;
    // Reads return at once with what has arrived; a write gives up after 500 ms.
    timeouts.ReadIntervalTimeout = kMaxDword;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    m_pDriver->SetTimeouts(port, timeouts);

    LineSettings savedLine;
    m_pDriver->GetLineSettings(port, savedLine);
    LineSettings newLine = savedLine;
    newLine.BaudRate = line.baudRate;
    newLine.ByteSize = line.byteSize;
    newLine.Parity = line.parity;
    newLine.StopBits = line.stopBits;
    m_pDriver->SetLineSettings(port, newLine);

    m_hPort = port;
    DrainInput();
    if (handshake() != S_OK) {
        // Leave the port as it was found, then say goodbye on it with its own settings.
        m_pDriver->SetTimeouts(port, savedTimeouts);
        m_pDriver->SetLineSettings(port, savedLine);
        Disconnect();
        return E_FAIL;
    }
    m_hPort = port;
    return S_OK;
}

HRESULT CSerialPort::ApplyLine(const LineChoice& line) {
    LineSettings settings;
    m_pDriver->GetLineSettings(m_hPort, settings);
    settings.BaudRate = line.baudRate;
    settings.ByteSize = line.byteSize;
    settings.Parity = line.parity;
    settings.StopBits = line.stopBits;
    m_pDriver->SetLineSettings(m_hPort, settings);
    return S_OK;
}

void CSerialPort::Disconnect() {
    CLockHold hold(m_Lock);
    if (m_hPort != nullptr) {
        CMsgDevice farewell;
        DeviceFrame& frame = *farewell.GetDeviceFrame();
        frame.code = 0x01;
        frame.parameters[0] = 0x00;
        frame.parameters[1] = 'E';
        frame.parameters[2] = 'n';
        frame.parameters[3] = 'd';
        frame.parameters[4] = 'e';
        SendDeviceFrame(&farewell, 1);
        if (!Aborted()) m_bBusy = 0;
        m_pDriver->Close(m_hPort);
    }
    m_hPort = nullptr;
    m_nCurrentPort = -1;
    m_nBaudRate = kDefaultBaudRate;
}

HRESULT CSerialPort::SendDeviceFrame(CMsgDevice* frame, std::int32_t force) {
    if ((Aborted() && force == 0) || frame == nullptr || m_hPort == nullptr) return E_FAIL;
    return WriteAll(frame->GetBuffer(), CMsgDevice::kFrameSize, force != 0);
}

HRESULT CSerialPort::WriteAll(const std::uint8_t* bytes, std::uint32_t size, bool force) {
    CLockHold hold(m_Lock);
    std::uint32_t written = 0;
    int retries = 0;
    for (;;) {
        if (Aborted() && !force) return E_FAIL;
        std::uint32_t moved = 0;
        const bool ok = m_pDriver->Write(m_hPort, bytes + written, size - written, moved);
        // A driver that claims more than it was given cannot push the count past the frame.
        moved = std::min(moved, size - written);
        if (ok && moved == size - written) return S_OK;
        if (++retries > kWriteRetries) return E_FAIL;
        m_pDriver->Sleep(kPauseBeforeRetryMs);
        written += moved;
    }
}

HRESULT CSerialPort::DrainInput() {
    if (m_hPort == nullptr) return E_FAIL;
    std::uint8_t scratch[CMsgDevice::kFrameSize];
    for (;;) {
        std::uint32_t got = 0;
        if (!m_pDriver->Read(m_hPort, scratch, sizeof(scratch), got) || got == 0) break;
    }
    return S_OK;
}

bool CSerialPort::IsPortExcluded(std::uint32_t portNumber) const {
    return std::find(m_ExcludedPorts.begin(), m_ExcludedPorts.end(), portNumber) !=
           m_ExcludedPorts.end();
}

HRESULT CSerialPort::ReceiveFrame(FrameKind kind, std::uint8_t* buffer, std::uint32_t capacity,
                                  std::uint32_t* ioError) {
    CLockHold hold(m_Lock);
    std::uint32_t expected = kind == FrameKind::Device ? CMsgDevice::kFrameSize : 2;
    std::uint32_t received = 0;
    int idle = 0;
    for (;;) {
        std::uint32_t got = 0;
        if (!m_pDriver->Read(m_hPort, buffer + received, expected - received, got)) {
            *ioError = 1;
            return E_FAIL;
        }
        // Never trust the driver beyond what was asked for.
        got = std::min(got, expected - received);
        if (got > 0) {
            received += got;
            if (kind != FrameKind::Device && received >= 2) {
                const std::uint32_t count = buffer[1];
                // A configuration-tool count of 0 or beyond 251 has no frame that fits the
                // record; such a frame is refused as soon as its count is known.
                if (kind == FrameKind::KPE && (count == 0 || count > CMsgKPE::kMaxDataLength + 1)) {
                    *ioError = 0;
                    return E_FAIL;
                }
                expected = std::max(expected, count + 4);
            }
            if (expected > capacity) {  // cannot happen with the limits above; stay inside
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

// The opening procedure every per-port opener follows, and the farewell that ends every opening.
#include <cstring>

#include "SerialPort.h"

HRESULT CSerialPort::OpenWithHandshake(const wchar_t* deviceName, const LineChoice& line,
                                       const Handshake& handshake) {
    Disconnect();
    if (deviceName == nullptr || deviceName[0] == L'\0') return E_FAIL;
    const PortHandle port = m_pDriver->Open(deviceName);
    if (port == nullptr) return E_FAIL;

    CLockHold hold(m_Lock);
    FoundSettings found;
    // A port the driver could not set up gets no handshake: whatever answered at settings other
    // than the chosen ones would not be the device looked for.
    HRESULT result = ConfigurePort(port, line, found);
    m_hPort = port;
    if (result == S_OK) {
        DrainInput();
        result = handshake();
    }
    if (result != S_OK) {
        // Leave the port as it was found, then say goodbye on it with its own settings.
        PutBack(port, found);
        Disconnect();
        return E_FAIL;
    }
    m_hPort = port;
    return S_OK;
}

HRESULT CSerialPort::ConfigurePort(PortHandle port, const LineChoice& line, FoundSettings& found) {
    found.haveTimeouts = m_pDriver->GetTimeouts(port, found.timeouts);
    if (!found.haveTimeouts) return E_FAIL;
    CommTimeouts timeouts = found.timeouts;
    // Reads return at once with what has arrived; a write gives up after 500 ms.
    timeouts.ReadIntervalTimeout = kMaxDword;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    if (!m_pDriver->SetTimeouts(port, timeouts)) return E_FAIL;

    found.haveLine = m_pDriver->GetLineSettings(port, found.line);
    if (!found.haveLine) return E_FAIL;
    LineSettings chosen = found.line;
    chosen.BaudRate = line.baudRate;
    chosen.ByteSize = line.byteSize;
    chosen.Parity = line.parity;
    chosen.StopBits = line.stopBits;
    return m_pDriver->SetLineSettings(port, chosen) ? S_OK : E_FAIL;
}

void CSerialPort::PutBack(PortHandle port, const FoundSettings& found) {
    // Best effort: the opening has failed already, and the farewell goes out either way.
    if (found.haveTimeouts) m_pDriver->SetTimeouts(port, found.timeouts);
    if (found.haveLine) m_pDriver->SetLineSettings(port, found.line);
}

HRESULT CSerialPort::ApplyLine(const LineChoice& line) {
    LineSettings settings;
    if (!m_pDriver->GetLineSettings(m_hPort, settings)) return E_FAIL;
    settings.BaudRate = line.baudRate;
    settings.ByteSize = line.byteSize;
    settings.Parity = line.parity;
    settings.StopBits = line.stopBits;
    return m_pDriver->SetLineSettings(m_hPort, settings) ? S_OK : E_FAIL;
}

void CSerialPort::Disconnect() {
    CLockHold hold(m_Lock);
    if (m_hPort != nullptr) {
        CMsgDevice farewell;
        DeviceFrame& frame = *farewell.GetDeviceFrame();
        frame.code = wire::stick::kFarewellCode;
        frame.parameters[0] = wire::stick::kFarewellSelector;
        static_assert(sizeof(wire::stick::kFarewellWord) < wire::stick::kParameterCount);
        std::memcpy(&frame.parameters[1], wire::stick::kFarewellWord,
                    sizeof(wire::stick::kFarewellWord));
        SendDeviceFrame(&farewell, 1);
        if (!Aborted()) m_bBusy = 0;
        m_pDriver->Close(m_hPort);
    }
    m_hPort = nullptr;
    m_nCurrentPort = -1;
    m_nBaudRate = kDefaultBaudRate;
}

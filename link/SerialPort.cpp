// Construction, the port search that every kind's Connect shares, and the per-kind calls.
#include "SerialPort.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

// m_ownedDriver is declared before m_pDriver in the class, so it is built first and get() sees the
// finished driver. Swapping the declarations would read an unset pointer.
CSerialPort::CSerialPort()
    : m_ownedDriver(CreatePlatformPortDriver()), m_pDriver(m_ownedDriver.get()) {}

// m_ownedDriver stays empty here, so destroying the link leaves the caller's driver alone.
CSerialPort::CSerialPort(IPortDriver& driver) : m_pDriver(&driver) {}

HRESULT CSerialPort::ConnectStick(std::int32_t portNumber) {
    return Connect(kStickHandshake, portNumber);
}

HRESULT CSerialPort::ConnectTK(std::int32_t portNumber) {
    return Connect(kHandUnitHandshake, portNumber);
}

HRESULT CSerialPort::ConnectKPE(std::int32_t portNumber) {
    return Connect(kConfigToolHandshake, portNumber);
}

HRESULT CSerialPort::ConnectStickOn(const PortName& port) {
    return ConnectOn(kStickHandshake, port);
}

HRESULT CSerialPort::ConnectTKOn(const PortName& port) {
    return ConnectOn(kHandUnitHandshake, port);
}

HRESULT CSerialPort::ConnectKPEOn(const PortName& port) {
    return ConnectOn(kConfigToolHandshake, port);
}

HRESULT CSerialPort::OpenStickPort(const wchar_t* deviceName) {
    return OpenPort(kStickHandshake, deviceName);
}

HRESULT CSerialPort::OpenTKPort(const wchar_t* deviceName) {
    return OpenPort(kHandUnitHandshake, deviceName);
}

HRESULT CSerialPort::OpenKPEPort(const wchar_t* deviceName) {
    return OpenPort(kConfigToolHandshake, deviceName);
}

HRESULT CSerialPort::Connect(const DeviceHandshake& handshake, std::int32_t portNumber) {
    return SearchPorts(portNumber, handshake);
}

HRESULT CSerialPort::ConnectOn(const DeviceHandshake& handshake, const PortName& port) {
    if (const std::optional<std::int32_t> number = port.ComNumber())
        return SearchPorts(*number, handshake);
    if (port.IsEmpty()) {
        m_lastOpening = OpeningOutcome{OpeningEnd::PortNotOpened};
        return E_FAIL;
    }
    // The one step of a search, for a port that has no number.
    if (Aborted()) {
        m_lastOpening = OpeningOutcome{OpeningEnd::Aborted};
        return E_FAIL;
    }
    m_bBusy = 1;
    if (OpenPort(handshake, port.DeviceName().c_str()) == S_OK) return S_OK;
    m_pDriver->Sleep(kPauseAfterFailedSearchMs);
    return E_FAIL;
}

HRESULT CSerialPort::SearchPorts(std::int32_t portNumber, const DeviceHandshake& handshake) {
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
            if (Aborted()) {
                m_lastOpening = OpeningOutcome{OpeningEnd::Aborted};
                return E_FAIL;
            }
            m_bBusy = 1;
            if (m_pOwner != nullptr) m_pOwner->PostPortTry(port);
            wchar_t deviceName[32];
            std::swprintf(deviceName, sizeof(deviceName) / sizeof(deviceName[0]), L"\\\\.\\COM%u",
                          port);
            if (IsPortExcluded(port)) {
                m_lastOpening = OpeningOutcome{OpeningEnd::Excluded};
            } else if (OpenPort(handshake, deviceName) == S_OK) {
                m_nCurrentPort = static_cast<std::int32_t>(port);
                return S_OK;
            }
            if (port == last) break;
        }
    }
    m_pDriver->Sleep(kPauseAfterFailedSearchMs);
    return E_FAIL;
}

bool CSerialPort::IsPortExcluded(std::uint32_t portNumber) const {
    return std::find(m_ExcludedPorts.begin(), m_ExcludedPorts.end(), portNumber) !=
           m_ExcludedPorts.end();
}

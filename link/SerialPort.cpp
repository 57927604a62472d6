// Construction and the port search that the three Connect operations share.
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
    return SearchPorts(portNumber, &CSerialPort::OpenStickPort);
}

HRESULT CSerialPort::ConnectTK(std::int32_t portNumber) {
    return SearchPorts(portNumber, &CSerialPort::OpenTKPort);
}

HRESULT CSerialPort::ConnectKPE(std::int32_t portNumber) {
    return SearchPorts(portNumber, &CSerialPort::OpenKPEPort);
}

HRESULT CSerialPort::ConnectStickOn(const PortName& port) {
    return ConnectOn(port, &CSerialPort::OpenStickPort);
}

HRESULT CSerialPort::ConnectTKOn(const PortName& port) {
    return ConnectOn(port, &CSerialPort::OpenTKPort);
}

HRESULT CSerialPort::ConnectKPEOn(const PortName& port) {
    return ConnectOn(port, &CSerialPort::OpenKPEPort);
}

HRESULT CSerialPort::ConnectOn(const PortName& port, Opener opener) {
    // A numbered name narrows the stored range as well: after COM5, a later search with -1 tries
    // port 5 alone.
    if (const std::optional<std::int32_t> number = port.ComNumber())
        return SearchPorts(*number, opener);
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
    if ((this->*opener)(port.DeviceName().c_str()) == S_OK) return S_OK;
    m_pDriver->Sleep(kPauseAfterFailedSearchMs);
    return E_FAIL;
}

// Tries the ports in rising order and stops at the first one whose opener succeeds. An abort is
// noticed between ports and returns without the closing pause.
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
            if (Aborted()) {
                m_lastOpening = OpeningOutcome{OpeningEnd::Aborted};
                return E_FAIL;
            }
            // Set inside the loop, so an empty range or an abort before the first port never marks
            // the link busy.
            m_bBusy = 1;
            // Posted before the exclusion check, so the owner hears of excluded ports too.
            if (m_pOwner != nullptr) m_pOwner->PostPortTry(port);
            // The longest name, prefix plus 4294967295, takes 17 characters and the terminator,
            // well within 32.
            wchar_t deviceName[32];
            std::swprintf(deviceName, sizeof(deviceName) / sizeof(deviceName[0]), L"\\\\.\\COM%u",
                          port);
            if (IsPortExcluded(port)) {
                m_lastOpening = OpeningOutcome{OpeningEnd::Excluded};
            } else if ((this->*opener)(deviceName) == S_OK) {
                m_nCurrentPort = static_cast<std::int32_t>(port);
                return S_OK;
            }
            if (port == last) break;
        }
    }
    // Reached when every port failed or was excluded, and also when the first number is above the
    // last.
    m_pDriver->Sleep(kPauseAfterFailedSearchMs);
    return E_FAIL;
}

bool CSerialPort::IsPortExcluded(std::uint32_t portNumber) const {
    return std::find(m_ExcludedPorts.begin(), m_ExcludedPorts.end(), portNumber) !=
           m_ExcludedPorts.end();
}

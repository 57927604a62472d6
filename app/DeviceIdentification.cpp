#include "DeviceIdentification.h"

#include "SerialPort.h"

std::string_view RequiredDescription(std::uint32_t type) {
    switch (type) {
        case kDeviceTypeRadioStick:
            return "Norvalt USB-Stick";
        case kDeviceTypeHandUnit:
            return "Norvalt Tastkonsole";
        case kDeviceTypeConfigTool:
            return "KP-Einrichter";
        default:
            return {};
    }
}

HRESULT IdentifyDeviceOnPort(CSerialPort& link, std::int32_t portNumber, std::uint32_t& type) {
    if (portNumber < 0) return E_FAIL;

    struct Attempt {
        HRESULT (CSerialPort::*connect)(std::int32_t);
        std::uint32_t type;
    };
    static constexpr Attempt kAttempts[] = {
        {&CSerialPort::ConnectStick, kDeviceTypeRadioStick},
        {&CSerialPort::ConnectStick, kDeviceTypeRadioStick},
        {&CSerialPort::ConnectTK, kDeviceTypeHandUnit},
        {&CSerialPort::ConnectKPE, kDeviceTypeConfigTool},
    };
    for (const Attempt& attempt : kAttempts) {
        if (!FAILED((link.*attempt.connect)(portNumber))) {
            link.Disconnect();
            type = attempt.type;
            return S_OK;
        }
    }
    // A failed attempt has already closed the port with its farewell.
    return E_FAIL;
}

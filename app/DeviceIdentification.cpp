#include "DeviceIdentification.h"

#include <iterator>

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

HRESULT IdentifyDeviceOnPort(CSerialPort& link, std::int32_t portNumber, std::uint32_t& type,
                             const IIdentifierFactory::AttemptNotice& attemptEnded) {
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
    static_assert(std::size(kAttempts) == kIdentificationAttempts);
    for (const Attempt& attempt : kAttempts) {
        const bool answered = !FAILED((link.*attempt.connect)(portNumber));
        // Taken before the farewell, which is no part of the attempt's answer.
        const IdentificationAttempt ended{portNumber, attempt.type, link.LastOpening()};
        if (answered) link.Disconnect();
        if (attemptEnded) attemptEnded(ended);
        if (answered) {
            type = attempt.type;
            return S_OK;
        }
    }
    // A failed attempt has already closed the port with its farewell.
    return E_FAIL;
}

const char* DeviceKindName(std::uint32_t type) {
    switch (type) {
        case kDeviceTypeRadioStick:
            return "stick";
        case kDeviceTypeHandUnit:
            return "handUnit";
        case kDeviceTypeConfigTool:
            return "configTool";
        default:
            return "none";
    }
}

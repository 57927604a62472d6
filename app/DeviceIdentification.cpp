#include "DeviceIdentification.h"

#include "SerialPort.h"

namespace {

using Connect = HRESULT (CSerialPort::*)(std::int32_t);

Connect ConnectFor(KindHandshake handshake) {
    switch (handshake) {
        case KindHandshake::Stick:
            return &CSerialPort::ConnectStick;
        case KindHandshake::HandUnit:
            return &CSerialPort::ConnectTK;
        case KindHandshake::ConfigTool:
            return &CSerialPort::ConnectKPE;
    }
    return &CSerialPort::ConnectStick;
}

}  // namespace

std::string_view RequiredDescription(std::uint32_t type) {
    const DeviceKind* kind = FindDeviceKind(type);
    return kind != nullptr ? kind->requiredDescription : std::string_view();
}

HRESULT IdentifyDeviceOnPort(CSerialPort& link, std::int32_t portNumber, std::uint32_t& type,
                             const IIdentifierFactory::AttemptNotice& attemptEnded) {
    if (portNumber < 0) return E_FAIL;

    for (const DeviceKind& kind : kDeviceKinds) {
        const Connect connect = ConnectFor(kind.handshake);
        for (int attempt = 0; attempt < kind.attempts; ++attempt) {
            const bool answered = !FAILED((link.*connect)(portNumber));
            // Taken before the farewell, which is no part of the attempt's answer.
            const IdentificationAttempt ended{portNumber, kind.typeCode, link.LastOpening()};
            if (answered) link.Disconnect();
            if (attemptEnded) attemptEnded(ended);
            if (answered) {
                type = kind.typeCode;
                return S_OK;
            }
        }
    }
    // A failed attempt has already closed the port with its farewell.
    return E_FAIL;
}

const char* DeviceKindName(std::uint32_t type) {
    const DeviceKind* kind = FindDeviceKind(type);
    return kind != nullptr ? kind->reportName : "none";
}

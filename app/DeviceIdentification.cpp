#include "DeviceIdentification.h"

#include "SerialPort.h"

namespace {

using Connect = HRESULT (CSerialPort::*)(const PortName&);

Connect ConnectFor(KindHandshake handshake) {
    switch (handshake) {
        case KindHandshake::Stick:
            return &CSerialPort::ConnectStickOn;
        case KindHandshake::HandUnit:
            return &CSerialPort::ConnectTKOn;
        case KindHandshake::ConfigTool:
            return &CSerialPort::ConnectKPEOn;
    }
    return &CSerialPort::ConnectStickOn;
}

}  // namespace

std::string_view RequiredDescription(std::uint32_t type) {
    const DeviceKind* kind = FindDeviceKind(type);
    return kind != nullptr ? kind->requiredDescription : std::string_view();
}

namespace {

// Asks the device for `kind` as often as its row says; true (and `type` set) when it answered.
bool AskForKind(CSerialPort& link, const PortName& port, const DeviceKind& kind,
                std::uint32_t& type, const IIdentifierFactory::AttemptNotice& attemptEnded) {
    const Connect connect = ConnectFor(kind.handshake);
    for (int attempt = 0; attempt < kind.attempts; ++attempt) {
        const bool answered = !FAILED((link.*connect)(port));
        // Taken before the farewell, which is no part of the attempt's answer.
        const IdentificationAttempt ended{port, kind.typeCode, link.LastOpening()};
        if (answered) link.Disconnect();
        if (attemptEnded) attemptEnded(ended);
        if (answered) {
            type = kind.typeCode;
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT IdentifyDeviceOnPort(CSerialPort& link, const PortName& port, std::uint32_t& type,
                             const IIdentifierFactory::AttemptNotice& attemptEnded,
                             std::uint32_t known) {
    if (port.IsEmpty()) return E_FAIL;

    if (const DeviceKind* first = FindDeviceKind(known))
        if (AskForKind(link, port, *first, type, attemptEnded)) return S_OK;
    for (const DeviceKind& kind : kDeviceKinds)
        if (AskForKind(link, port, kind, type, attemptEnded)) return S_OK;
    // A failed attempt has already closed the port with its farewell.
    return E_FAIL;
}

const char* DeviceKindName(std::uint32_t type) {
    const DeviceKind* kind = FindDeviceKind(type);
    return kind != nullptr ? kind->reportName : "none";
}

std::uint32_t TypeCodeNamed(std::string_view reportName) {
    for (const DeviceKind& kind : kDeviceKinds)
        if (reportName == kind.reportName) return kind.typeCode;
    return kDeviceTypeNone;
}

#include "DeviceIdentification.h"

#include "SerialPort.h"

std::string_view RequiredDescription(std::uint32_t type) {
    const DeviceKind* kind = FindDeviceKind(type);
    return kind != nullptr ? kind->requiredDescription : std::string_view();
}

namespace {

// Asks the device for `kind` as often as its row says; true (and `type` set) when it answered.
bool AskForKind(CSerialPort& link, const PortName& port, const DeviceKind& kind,
                std::uint32_t& type, const IIdentifierFactory::AttemptNotice& attemptEnded) {
    for (int attempt = 0; attempt < kind.attempts; ++attempt) {
        const bool answered = !FAILED(link.ConnectOn(*kind.handshake, port));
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
    return IdentifyDeviceAmong(kDeviceKinds, link, port, type, attemptEnded, known);
}

HRESULT IdentifyDeviceAmong(std::span<const DeviceKind> kinds, CSerialPort& link,
                            const PortName& port, std::uint32_t& type,
                            const IIdentifierFactory::AttemptNotice& attemptEnded,
                            std::uint32_t known) {
    if (port.IsEmpty()) return E_FAIL;

    for (const DeviceKind& kind : kinds)
        if (kind.typeCode == known && known != kDeviceTypeNone)
            if (AskForKind(link, port, kind, type, attemptEnded)) return S_OK;
    for (const DeviceKind& kind : kinds)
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

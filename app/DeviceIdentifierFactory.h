#pragma once
// Makes one CDeviceIdentifier per port to identify, each with a fresh link in its default state,
// on the platform's port driver or on a given one, reporting its port tries to one notice.
#include <memory>

#include "DeviceIdentifier.h"

class CDeviceIdentifierFactory final : public IIdentifierFactory {
public:
    // Links on the platform's own port driver.
    CDeviceIdentifierFactory() = default;
    // Links on the given driver, which must outlive the factory and every identifier it made and
    // must take calls from several threads at once.
    explicit CDeviceIdentifierFactory(IPortDriver& ports) : m_ports(&ports) {}

    // Identifiers made from now on report the ports they try to `notice`, from their own thread.
    void ReportPortTriesTo(CDeviceIdentifier::PortTryNotice notice);

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override;

private:
    IPortDriver* m_ports = nullptr;
    CDeviceIdentifier::PortTryNotice m_portTryNotice;
};

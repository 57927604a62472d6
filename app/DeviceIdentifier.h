#pragma once
// The identification point with its own serial link: owns one CSerialPort, answers which device
// sits behind a port, and hands the link's "trying COM port n" notices to whoever shows them.
// One object per link, so identifications on different ports can each have their own.
#include <cstdint>
#include <functional>

#include "DeviceIdentification.h"
#include "PortDriver.h"
#include "PortOwner.h"
#include "SerialPort.h"

class CDeviceIdentifier final : public IDeviceIdentifier, public IPortOwner {
public:
    // Told the number of each COM port the link tries; must not wait for its caller's thread.
    using PortTryNotice = std::function<void(std::uint32_t portNumber)>;

    // A link on the platform's own port driver.
    CDeviceIdentifier() = default;
    // A link on the given driver, which must outlive the object.
    explicit CDeviceIdentifier(IPortDriver& ports) : m_link(ports) {}
    CDeviceIdentifier(const CDeviceIdentifier&) = delete;
    CDeviceIdentifier& operator=(const CDeviceIdentifier&) = delete;

    // From now on the link reports the ports it tries to `notice`; before, it reports nothing.
    void ReportPortTriesTo(PortTryNotice notice);
    // From now on every identification tells `notice` when one of its attempts has ended.
    void ReportAttemptsTo(IIdentifierFactory::AttemptNotice notice);

    HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) override;
    HRESULT ConfirmDeviceType(const PortName& port, std::uint32_t known,
                              std::uint32_t& type) override;
    void Abort() override;
    void PostPortTry(std::uint32_t portNumber) override;

    // The link itself, for checks that it is left closed and unlocked.
    const CSerialPort& Link() const { return m_link; }

private:
    CSerialPort m_link;
    PortTryNotice m_portTryNotice;
    IIdentifierFactory::AttemptNotice m_attemptNotice;
};

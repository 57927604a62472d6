/*
 * Runs device identification over the object's own serial link and passes the link's port tries on
 * to a notice; identifying and confirming differ only in the known type code handed along.
 */
#include "DeviceIdentifier.h"

#include <utility>

void CDeviceIdentifier::ReportPortTriesTo(PortTryNotice notice) {
    m_portTryNotice = std::move(notice);
    // Set only here, so PostPortTry gets no calls through the link before.
    m_link.m_pOwner = this;
}

void CDeviceIdentifier::ReportAttemptsTo(IIdentifierFactory::AttemptNotice notice) {
    m_attemptNotice = std::move(notice);
}

HRESULT CDeviceIdentifier::IdentifyDeviceType(const PortName& port, std::uint32_t& type) {
    return IdentifyDeviceOnPort(m_link, port, type, m_attemptNotice);
}

HRESULT CDeviceIdentifier::ConfirmDeviceType(const PortName& port, std::uint32_t known,
                                             std::uint32_t& type) {
    return IdentifyDeviceOnPort(m_link, port, type, m_attemptNotice, known);
}

void CDeviceIdentifier::Abort() {
    m_link.m_bAbort.store(1);
}

void CDeviceIdentifier::PostPortTry(std::uint32_t portNumber) {
    if (m_portTryNotice) m_portTryNotice(portNumber);
}

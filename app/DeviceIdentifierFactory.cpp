/*
 * Builds a separate identifier per call, on the given driver or the default one, and attaches the
 * notices before handing it over.
 */
#include "DeviceIdentifierFactory.h"

#include <utility>

void CDeviceIdentifierFactory::ReportPortTriesTo(CDeviceIdentifier::PortTryNotice notice) {
    m_portTryNotice = std::move(notice);
}

std::unique_ptr<IDeviceIdentifier> CDeviceIdentifierFactory::MakeIdentifier(
    AttemptNotice attemptEnded) {
    auto identifier = m_ports != nullptr ? std::make_unique<CDeviceIdentifier>(*m_ports)
                                         : std::make_unique<CDeviceIdentifier>();
    // Copied, not moved, because later identifiers need the same notice.
    if (m_portTryNotice) identifier->ReportPortTriesTo(m_portTryNotice);
    identifier->ReportAttemptsTo(std::move(attemptEnded));
    return identifier;
}

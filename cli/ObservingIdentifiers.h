#pragma once
// The identifier factory as the console program hands it to the scans: every identifier it
// makes is the real one, and each attempt it reports is noted in the run record, under the scan
// and the port, before it goes on to whoever asked for the notice.
#include "DeviceIdentification.h"
#include "RunRecord.h"

class CObservingIdentifiers final : public IIdentifierFactory {
public:
    // Both must outlive the object and every identifier it makes.
    CObservingIdentifiers(IIdentifierFactory& identifiers, CRunRecord& record)
        : m_identifiers(identifiers), m_record(record) {}

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override;

private:
    IIdentifierFactory& m_identifiers;
    CRunRecord& m_record;
};

#include "ObservingIdentifiers.h"

#include <mutex>
#include <utility>

std::unique_ptr<IDeviceIdentifier> CObservingIdentifiers::MakeIdentifier(
    AttemptNotice attemptEnded) {
    // Called on the identifying threads, several at once: the record's lock keeps them apart.
    return m_identifiers.MakeIdentifier(
        [this, notice = std::move(attemptEnded)](const IdentificationAttempt& attempt) {
            {
                std::lock_guard lock(m_record.Lock());
                m_record.AddAttempt(attempt);
            }
            if (notice) notice(attempt);
        });
}

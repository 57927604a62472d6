#pragma once
// The identifier factory as the scan hands it to its identification phase: every identifier it
// makes is the real one, and each attempt it reports is kept under its port, for the converters
// that show that port, before it goes on to whoever asked for the notice.
#include <map>
#include <mutex>
#include <vector>

#include "DeviceIdentification.h"

class CAttemptLog final : public IIdentifierFactory {
public:
    // `identifiers` must outlive the object and every identifier it makes.
    explicit CAttemptLog(IIdentifierFactory& identifiers) : m_identifiers(identifiers) {}

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override {
        return m_identifiers.MakeIdentifier(
            [this, attemptEnded = std::move(attemptEnded)](const IdentificationAttempt& attempt) {
                {
                    std::lock_guard lock(m_mutex);
                    m_attempts[attempt.port].push_back(attempt);
                }
                if (attemptEnded) attemptEnded(attempt);
            });
    }

    // The attempts on `port`, in the order they ended.
    std::vector<IdentificationAttempt> On(const PortName& port) const {
        std::lock_guard lock(m_mutex);
        const auto found = m_attempts.find(port);
        return found == m_attempts.end() ? std::vector<IdentificationAttempt>() : found->second;
    }

private:
    IIdentifierFactory& m_identifiers;
    // Attempts end on the identifying threads, several at once.
    mutable std::mutex m_mutex;
    std::map<PortName, std::vector<IdentificationAttempt>> m_attempts;
};

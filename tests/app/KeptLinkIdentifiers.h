#pragma once
// Identifiers on the real link and a given port driver, kept after the scan is done with them,
// so a test can check that every link was left closed and unlocked.
#include <memory>
#include <mutex>
#include <vector>

#include "DeviceIdentifier.h"

class KeptLinkIdentifiers final : public IIdentifierFactory {
public:
    explicit KeptLinkIdentifiers(IPortDriver& ports) : m_ports(ports) {}

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override {
        auto kept = std::make_unique<CDeviceIdentifier>(m_ports);
        kept->ReportAttemptsTo(std::move(attemptEnded));
        auto handle = std::make_unique<Handle>(*kept);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_kept.push_back(std::move(kept));
        return handle;
    }

    // How many links were made, and how many of them are left open or with their lock held.
    std::size_t LinksMade() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_kept.size();
    }
    std::size_t LinksLeftOpenOrLocked() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::size_t count = 0;
        for (const auto& kept : m_kept) {
            if (kept->Link().m_hPort != nullptr || kept->Link().LockDepth() != 0) ++count;
        }
        return count;
    }

private:
    // What the scan holds: passes everything on to the kept identifier.
    class Handle final : public IDeviceIdentifier {
    public:
        explicit Handle(CDeviceIdentifier& kept) : m_kept(kept) {}
        HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) override {
            return m_kept.IdentifyDeviceType(port, type);
        }
        void Abort() override { m_kept.Abort(); }

    private:
        CDeviceIdentifier& m_kept;
    };

    IPortDriver& m_ports;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CDeviceIdentifier>> m_kept;
};

/*
 * Runs one workflow at a time over a shared last scan: a front-end claims the session, its worker
 * runs a scan, rewrite or restore, and the claim is released afterwards. RunWith wraps the view,
 * acquires the converter library and hands both to the workflow. What comes back goes through
 * Keep, which renews the restore offers and then the last scan, the input of the next rewrite or
 * restore. Claim and stop are atomic flags; the last scan has no lock here and relies on the
 * claim.
 */
#include "ApplicationSession.h"

#include <chrono>
#include <thread>
#include <utility>

#include "ConverterSession.h"

namespace {

// The front-end's view, or none, with the session's stop added to the front-end's own.
class CSessionView final : public IDeviceView {
public:
    CSessionView(IDeviceView* inner, const std::atomic<bool>& closeRequested)
        : m_inner(inner), m_closeRequested(closeRequested) {}

    void ListCleared() override {
        if (m_inner) m_inner->ListCleared();
    }
    void ConverterAppended(const ScannedConverter& converter) override {
        if (m_inner) m_inner->ConverterAppended(converter);
    }
    void ConverterRead(const ScannedConverter& converter) override {
        if (m_inner) m_inner->ConverterRead(converter);
    }
    void DeviceKindKnown(const ScannedConverter& converter) override {
        if (m_inner) m_inner->DeviceKindKnown(converter);
    }
    void ConverterKept(const ScannedConverter& converter) override {
        if (m_inner) m_inner->ConverterKept(converter);
    }
    void SetTotalRange(int lower, int upper) override {
        if (m_inner) m_inner->SetTotalRange(lower, upper);
    }
    void SetTotalPos(int position) override {
        if (m_inner) m_inner->SetTotalPos(position);
    }
    void SetDeviceRange(int lower, int upper) override {
        if (m_inner) m_inner->SetDeviceRange(lower, upper);
    }
    void SetDevicePos(int position) override {
        if (m_inner) m_inner->SetDevicePos(position);
    }
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override {
        // Without a view the message is still kept with what the workflow returns.
        if (m_inner) m_inner->ShowMessage(text, caption, style);
    }
    void Sleep(std::uint32_t milliseconds) override {
        // The library sees the same pace whatever the front-end.
        if (m_inner) {
            m_inner->Sleep(milliseconds);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
    }
    bool CloseRequested() override {
        // The session's flag is asked first: once it is set, the front-end's view is not asked any
        // more.
        return m_closeRequested.load() || (m_inner && m_inner->CloseRequested());
    }

private:
    IDeviceView* m_inner;
    // A reference to the session's own flag, not a copy, so a stop asked for in the middle of a
    // workflow is seen at its next CloseRequested.
    const std::atomic<bool>& m_closeRequested;
};

}  // namespace

CApplicationSession::CApplicationSession(SessionServices services) : m_services(services) {}

bool CApplicationSession::TryClaim() {
    // A session that is closing starts nothing that could outlive it.
    if (m_closeRequested.load()) return false;
    bool idle = false;
    // The swap to true succeeds only from false, so of two claims at once exactly one gets true. A
    // failed swap changes nothing in the session; it only overwrites the local `idle`.
    return m_claimed.compare_exchange_strong(idle, true);
}

void CApplicationSession::Release() {
    m_claimed.store(false);
}

bool CApplicationSession::RequestClose() {
    // Nothing sets this back to false: once closing, the session refuses every later claim, even
    // after the running workflow has released it.
    m_closeRequested.store(true);
    return !Busy();
}

template <typename Workflow>
auto CApplicationSession::RunWith(IDeviceView* view, Workflow workflow) {
    // Lives only as long as this call, so a workflow must be done with the view when it returns.
    CSessionView sessionView(view, m_closeRequested);
    std::wstring problem;
    // A null library does not end the run here: the workflow still starts and gets the null
    // together with the reason in `problem`.
    IConverterLibrary* library = m_services.converters.Acquire(problem);
    return workflow(WorkflowServices{sessionView, library, m_services.codec, m_services.identifiers,
                                     std::move(problem)});
}

ScanResult CApplicationSession::Scan(IDeviceView* view, const IdentifyWhich& identify) {
    ScanResult scan = RunWith(
        view, [&](const WorkflowServices& services) { return RunDeviceScan(services, identify); });
    // Keep takes its scan by value, so this passes a copy and the caller still gets the whole
    // result.
    Keep(scan);
    return scan;
}

WriteRunResult CApplicationSession::Rewrite(IDeviceView* view, const RewriteOptions& options) {
    WriteRunResult run = RunWith(view, [&](const WorkflowServices& services) {
        return RunDescriptorRewrite(services, m_services.journal, m_lastScan, options);
    });
    // A probe writes nothing and reads nothing again: the last scan stands.
    if (!options.probe) Keep(run.closingScan);
    return run;
}

WriteRunResult CApplicationSession::Restore(IDeviceView* view, const RestoreRequest& request) {
    WriteRunResult run = RunWith(view, [&](const WorkflowServices& services) {
        return RunRecordRestore(services, m_services.journal, m_lastScan, request, m_services.line);
    });
    if (!request.probe) Keep(run.closingScan);
    return run;
}

WriteRunResult CApplicationSession::RestorePrepared(IDeviceView* view) {
    // Leaves an empty request behind, so a second call cannot repeat the earlier restore.
    const RestoreRequest request = std::exchange(m_preparedRestore, {});
    return Restore(view, request);
}

void CApplicationSession::Keep(ScanResult scan) {
    // The offers must be worked out before the move below, which empties `scan` for further use.
    m_offers.Set(FindRestoreOffers(m_services.journal, scan, m_services.codec,
                                   m_services.offersFromLine ? m_services.line : nullptr));
    m_lastScan = std::move(scan);
}

std::optional<RestoreOffer> CApplicationSession::OfferFor(int row,
                                                          const std::wstring& serial) const {
    return m_offers.For(row, serial);
}

EntryRestore CApplicationSession::RestoreOfEntry(const JournalEntry& entry) const {
    EntryRestore restore;
    const std::wstring serial = m_services.codec.Decode(entry.write.serialNumber);
    std::optional<int> row;
    // Chip IDs that tell converters apart count, no others.
    const std::optional<std::uint32_t> chip = UsableChipIdOf(entry);
    if (chip) {
        for (const ScannedConverter& scanned : m_lastScan.converters) {
            // With a chip in the entry, the serial number alone is not enough. If rows 3 and 4
            // both show the entry's serial number and only row 4 has its chip, row 4 is taken.
            if ((SerialNumberOf(scanned, m_services.codec) == serial ||
                 scanned.contentsUnreadable) &&
                UsableChipId(scanned.chipId, scanned.chipIdShared) == chip)
                row = scanned.row;
        }
        // Set only when the entry has a usable chip; without one, both this and `row` stay empty
        // and the request goes by serial number and entry.
        if (!row) restore.chipNotListed = chip;
    }
    restore.request = RestoreRequest{serial, entry.id, false, row};
    return restore;
}

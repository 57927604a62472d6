#pragma once
// What every front-end drives: the last scan's typed result, the restore offers worked out after
// each scan, the restore request for a journal entry (which row its chip is on), one workflow at
// a time, a stop, and closing while busy. A front-end (the dialog, the console program, a test
// with no view) turns what the workflows return and the view's typed events into its own words
// and widgets; it claims the session on its own thread before it starts a worker, so a second
// click cannot start a second workflow.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "AnsiCodec.h"
#include "ConverterLibrarySource.h"
#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "DeviceView.h"
#include "Journal.h"
#include "RecordRestore.h"
#include "RestoreOffers.h"
#include "RewriteResult.h"

struct SessionServices {
    IConverterLibrarySource& converters;
    // Makes one identifier, with a link of its own, per port a scan identifies.
    IIdentifierFactory& identifiers;
    const IAnsiCodec& codec;
    // Every write goes into it first; the offers and the restore read it.
    IRewriteJournal& journal;
    // The line's journal, asked by a restore where this PC's has no entry; null: no line.
    ILineJournal* line = nullptr;
    // The offers after each scan ask the line too, for converters this PC's journal has no
    // write to (the dialog's right-click).
    bool offersFromLine = false;
};

// The restore of one journal entry, as the session would start it.
struct EntryRestore {
    RestoreRequest request;
    // The entry's chip where it tells converters apart but no converter of the last scan shows
    // it: the user's yes is all that ties the entry to the converter meant.
    std::optional<std::uint32_t> chipNotListed;
};

class CApplicationSession {
public:
    explicit CApplicationSession(SessionServices services);

    // The one-workflow rule, on the front-end's own thread: true, and the session busy, when no
    // workflow runs and no close was asked for. Every successful claim is released once.
    bool TryClaim();
    void Release();
    bool Busy() const { return m_claimed.load(); }

    // The stop: a running workflow finishes the converter in hand and begins no other. True when
    // none runs, so the front-end may end at once; otherwise it ends when the workflow does.
    bool RequestClose();
    bool CloseRequested() const { return m_closeRequested.load(); }
    // Neither busy nor closing: what a restore may be offered in.
    bool Idle() const { return !Busy() && !CloseRequested(); }

    // The workflows, each on the claiming front-end's worker; `view` may be null (a front-end
    // with no view: the scan's pauses are still made). Each takes the converter library afresh
    // and leaves its last scan and the offers for the next.
    ScanResult Scan(IDeviceView* view, const IdentifyWhich& identify = {});
    // "QV setzen" over the last scan.
    WriteRunResult Rewrite(IDeviceView* view, const RewriteOptions& options = {});
    // The restore of what `request` names, over the last scan.
    WriteRunResult Restore(IDeviceView* view, const RestoreRequest& request);
    // The restore the front-end asked for last (PrepareRestore), then forgotten.
    WriteRunResult RestorePrepared(IDeviceView* view);

    // Read only while the session is idle or by its own worker.
    const ScanResult& LastScan() const { return m_lastScan; }
    // The offer for `row` while it still shows `serial` (any thread).
    std::optional<RestoreOffer> OfferFor(int row, const std::wstring& serial) const;
    // The restore of `entry`: the converter with the entry's chip where the last scan read one,
    // so of two converters showing one serial number the one the entry wrote is meant; else the
    // one showing the serial number the entry wrote, and the restore's own checks decide. A
    // converter a cut write left unreadable shows no serial number: its chip alone finds it.
    EntryRestore RestoreOfEntry(const JournalEntry& entry) const;
    // Kept for RestorePrepared; set on the front-end's thread while it holds the claim.
    void PrepareRestore(RestoreRequest request) { m_preparedRestore = std::move(request); }

private:
    // Runs `workflow` with the services of this run: the view with the session's stop added and
    // the converter library taken afresh.
    template <typename Workflow>
    auto RunWith(IDeviceView* view, Workflow workflow);
    void Keep(ScanResult scan);

    SessionServices m_services;
    std::atomic<bool> m_claimed{false};
    std::atomic<bool> m_closeRequested{false};
    ScanResult m_lastScan;
    CRestoreOffers m_offers;
    RestoreRequest m_preparedRestore;
};

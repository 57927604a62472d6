#pragma once
// Undo: a converter gets back the record it held before Pelvaro's last write to it, as the
// journal kept it; only the converter that write went to (its chip ID, where one can be read),
// and only while it still holds exactly what that write left. The restore is itself journaled
// and read back, so it can be undone in turn.
#include <optional>
#include <string>
#include <vector>

#include "DeviceScan.h"
#include "Journal.h"
#include "RestoreChoice.h"
#include "RewriteResult.h"

struct RestoreRequest {
    // The serial number the converter has now, as the list shows it.
    std::wstring serial;
    // The entry to undo; empty: the last one that wrote `serial` to this converter
    // (RestoreChoice.h).
    std::string entryId;
    // Everything up to the programming call: what would be written back, nothing written.
    bool probe = false;
    // The row meant (the dialog's row clicked); otherwise the row showing `serial`.
    std::optional<int> row;
};

// The line's journal: every station's writes, asked where this PC's journal has none for the
// converter. Only entries whose chip ID tells their converter from any other are taken from it:
// another station's entry is never chosen by a serial number alone.
class ILineJournal {
public:
    virtual ~ILineJournal() = default;
    // The line's entries that wrote `serialNumber` (8-bit) or, with `entryId`, that entry; false
    // when the line could not be read (the line keeps why, for its front-end's words).
    virtual bool EntriesFor(const std::string& serialNumber, const std::string& entryId,
                            std::vector<JournalRecord>& records) = 0;
    // The line's entries that wrote any of `chipIds`; false when the line could not be read.
    virtual bool EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                                 std::vector<JournalRecord>& records) = 0;
};

// Works on what the last scan found: the converter is opened by its index, its chip ID and
// record read and held to what the scan read of it, the entry chosen for that converter,
// checked, written back and closed; then that converter alone is read again (not in a probe),
// its device kind kept from `lastScan` for the same chip or taken from the entry, and the
// others listed as `lastScan` has them: no device is asked, no serial port opened. The result
// holds that one converter.
// Where the local journal holds no write that could be meant and `line` is given, the line's
// entries with a usable chip ID are taken instead; the restore is journaled here, naming the
// entry it undoes.
WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const ScanResult& lastScan, const RestoreRequest& request,
                                ILineJournal* line = nullptr);

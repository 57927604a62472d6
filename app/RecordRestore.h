#pragma once
// Undo: a converter gets back the record it held before Pelvaro's last write to it, as the
// journal kept it; only the converter that write went to (its chip ID, where one can be read),
// and only while it still holds exactly what that write left. The restore is itself journaled
// and read back, so it can be undone in turn.
#include <optional>
#include <string>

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

// Works on what the last scan found: the converter is opened by its index, its chip ID and
// record read and held to what the scan read of it, the entry chosen for that converter,
// checked, written back and closed; then that converter alone is read again (not in a probe),
// its device kind kept from `lastScan` for the same chip or taken from the entry, and the
// others listed as `lastScan` has them: no device is asked, no serial port opened. The result
// holds that one converter.
WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const ScanResult& lastScan, const RestoreRequest& request);

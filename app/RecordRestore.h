#pragma once
// Undo: a converter gets back the record it held before Pelvaro's last write to it, as the
// journal kept it; only while it still holds exactly what that write left. The restore is itself
// journaled and read back, so it can be undone in turn.
#include <string>

#include "DeviceScan.h"
#include "Journal.h"
#include "RewriteResult.h"

struct RestoreRequest {
    // The serial number the converter has now, as the list shows it.
    std::wstring serial;
    // The entry to undo; empty: the last one that wrote `serial` (RestoreChoice.h).
    std::string entryId;
    // Everything up to the programming call: what would be written back, nothing written.
    bool probe = false;
};

// Works on the list the last scan left: the row showing `serial` is opened by its index, read,
// checked, written back and closed; then the converters are scanned again (not in a probe). The
// result holds that one converter (or none when the journal cannot be read).
WriteRunResult RunRecordRestore(const WorkflowServices& services, IRewriteJournal& journal,
                                const RestoreRequest& request);

// The journal's entry that a restore of `serial` would undo, for the question before it.
std::optional<JournalRecord> FindRestoreEntry(const IRewriteJournal& journal,
                                              const IAnsiCodec& codec, const std::wstring& serial,
                                              const std::string& entryId = {});

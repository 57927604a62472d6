#pragma once
// "QV setzen": every listed converter whose current description differs from the one its device
// requires gets the maker's strings and configuration values; then the converters are scanned
// again, so the list shows what they now hold.
#include <string>
#include <vector>

#include "DeviceScan.h"
#include "Journal.h"
#include "RewriteResult.h"

// The device bar's steps within one converter of the rewrite.
inline constexpr int kRewriteStepCount = 8;

struct RewriteOptions {
    // Only rows whose listed serial number is among these are rewritten; empty: every row.
    std::vector<std::wstring> serials;
    // Everything up to the programming call, which is left out with the journal entry and the
    // scan after the walk: what would be written, with nothing written.
    bool probe = false;
};

// Walks the list, writes every converter that needs it (journaled first, read back after) and
// scans again (not in a probe). One result per row walked.
WriteRunResult RunDescriptorRewrite(const WorkflowServices& services, IRewriteJournal& journal,
                                    const RewriteOptions& options = {});

// Zeroes the manufacturer, manufacturer-id and description buffers; the serial number stays.
void ClearMakerStrings(FtProgramStrings& strings);

// The maker's form, applied to a record just read and cleared: the strings into `strings` (the
// record is pointed at them again) and the FT232R configuration values. `description` is the
// required description's 8-bit form, at most FtProgramStrings::kDescriptionSize - 1 bytes.
void ApplyMakerForm(FT_PROGRAM_DATA& record, FtProgramStrings& strings,
                    std::string_view description);

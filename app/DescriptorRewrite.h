#pragma once
// "QV setzen": every converter of the last scan whose description differs from the one its device
// requires gets the maker's form; then the converters are scanned again, so the list shows what
// they now hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceBar.h"
#include "DeviceScan.h"
#include "Journal.h"
#include "RewriteResult.h"

struct RewriteOptions {
    // Only converters whose listed serial number is among these are rewritten; empty: every one.
    std::vector<std::wstring> serials;
    // Everything up to the programming call, which is left out with the journal entry and the
    // scan after the walk: what would be written, with nothing written.
    bool probe = false;
};

// Walks the converters `lastScan` found, writes every one that needs it (journaled first, read
// back after, each held to what the scan read of it) and scans again (not in a probe): every
// converter, or with `serials` only the selected ones, read and identified again. One result
// per converter walked.
WriteRunResult RunDescriptorRewrite(const WorkflowServices& services, IRewriteJournal& journal,
                                    const ScanResult& lastScan, const RewriteOptions& options = {});

// A rewrite's decision for a converter as now read: the maker's form for `description` (8-bit),
// as the journal entry of a rewrite for a device of `typeCode` on `port`. False, with the
// result's outcome DescriptionNotStorable, when there is no such form.
bool DecideMakerForm(const EepromRecord& now, std::string_view description, std::uint32_t typeCode,
                     const PortName& port, JournalEntry& entry, ConverterWriteResult& result);

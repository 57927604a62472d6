#pragma once
// The scan after a write that touched a few converters: only those are read again (and, where
// asked, their devices identified again, each first asked for the kind the scan before found
// for the same chip); every other row stays as the scan before listed it.
// A restore asks no device at all, so it opens no serial port: the device kind it shows comes
// from the scan before, for the same chip, or from the journal entry.
#include <cstdint>
#include <vector>

#include "DeviceScan.h"

struct RowToReread {
    int row = 0;
    bool identify = false;  // its device asked again
    // Shown where the device is not asked and the scan before knew no kind for this chip; none:
    // the kind stays unknown.
    std::uint32_t journalKind = kDeviceTypeNone;
};

// `before` with `rows` read again, as a scan: the list filled anew, the bars moved, the chip IDs
// that tell converters apart marked anew. When the library lists another number of converters
// than `before` holds, its rows no longer say which converter is which: every converter is read
// again, identified where any row asked it, and otherwise keeps a kind known for its usable chip
// ID.
ScanResult RereadRows(const WorkflowServices& services, const ScanResult& before,
                      const std::vector<RowToReread>& rows);

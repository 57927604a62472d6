#pragma once
// The scan's second phase: the devices behind every port the first phase found are
// identified at the same time, each port once however many rows show it; each row gets its type
// and required description as soon as its port's identification has ended.
#include <cstdint>
#include <vector>

#include "DeviceScan.h"
#include "ScanBars.h"

struct RowAwaitingIdentification {
    int row;
    PortName port;  // not empty
    // The kind its device was identified as before, asked first; none: every kind in order.
    std::uint32_t knownType = kDeviceTypeNone;
};

// False when the user's close stopped it; rows whose port was not done by then stay incomplete.
// Each row's identification is kept in its converter of `scan`.
bool IdentifyAwaitingRows(const WorkflowServices& services,
                          const std::vector<RowAwaitingIdentification>& rows, CScanBars& bars,
                          ScanResult& scan);

// A scan's end once its converters are read: the chip IDs that tell no converter apart marked,
// then, unless the user's close came first, the awaiting rows identified; `scan.stopped` says
// whether the close ended it.
void FinishScan(const WorkflowServices& services,
                const std::vector<RowAwaitingIdentification>& rows, CScanBars& bars,
                ScanResult& scan);

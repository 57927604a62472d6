#pragma once
// "QV setzen": every listed converter whose current description differs from the one its device
// requires gets the maker's strings and configuration values; then the converters are scanned
// again, so the list shows what they now hold.
#include "DeviceScan.h"

// The device bar's steps within one converter of the rewrite.
inline constexpr int kRewriteStepCount = 8;

void RunDescriptorRewrite(const WorkflowServices& services);

// Zeroes the manufacturer, manufacturer-id and description buffers; the serial number stays.
void ClearMakerStrings(FtProgramStrings& strings);

// The maker's form, applied to a record just read and cleared: the strings into `strings` (the
// record is pointed at them again) and the FT232R configuration values. `description` is the
// required description's 8-bit form, at most FtProgramStrings::kDescriptionSize - 1 bytes.
void ApplyMakerForm(FT_PROGRAM_DATA& record, FtProgramStrings& strings,
                    std::string_view description);

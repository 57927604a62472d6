#pragma once
// The vendor's converter libraries (FTD2XX.dll and FTChipID.dll) for the program.
#include <memory>

#include "ConverterLibrarySource.h"

// The vendor libraries, loaded on first use and kept until the source goes.
std::unique_ptr<IConverterLibrarySource> MakeVendorLibrarySource();

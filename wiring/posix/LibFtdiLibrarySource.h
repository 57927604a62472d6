#pragma once
// The converter library of the Linux program: libftdi over libusb, started on first use and
// started again on the next scan when that failed.
#include <memory>

#include "ConverterLibrarySource.h"
#include "LibFtdiConverterLibrary.h"

std::unique_ptr<IConverterLibrarySource> MakeLibFtdiLibrarySource(ConverterExplanation explain);

#pragma once
// What went wrong reaching a converter below the status a library call returns: the step, the
// device node, libftdi's code and its own description, the image's fault. The status alone
// cannot tell the technician what to do; the workflows' layer words it for people.
#include <optional>
#include <string>
#include <vector>

#include "Ft232rImageProblem.h"

enum class ConverterFault {
    UsbNotStarted,             // libusb could not be started: no converter can be reached
    ListingFailed,             // library
    AccessDenied,              // node, systemError: the device node is not ours to open
    OpenFailed,                // node, library
    NotFt232r,                 // node
    EepromReadFailed,          // node, library
    EepromUnreadable,          // node, image: a read found no record
    UnreadableNothingWritten,  // node, image: a write found no record to start from
    TargetNotHeld,             // node, image: the chip cannot hold what was asked for
    ChangesOutsideFields,      // node, offsets: the image would change bytes nobody named
    ImageNotTaken,             // node, library: libftdi refused the image
    WriteFailed,               // node, library
};

// A libftdi call's failure: its return code and the description libftdi keeps for it.
struct LibFtdiError {
    int code = 0;
    std::string description{};
};

struct ConverterProblem {
    ConverterFault fault = ConverterFault::UsbNotStarted;
    std::string node{};  // /dev/bus/usb/BBB/DDD
    LibFtdiError library{};
    int systemError = 0;  // errno
    std::optional<Ft232rImageProblem> image{};
    std::vector<std::size_t> offsets{};
};

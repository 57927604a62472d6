#pragma once
// The converters of a bench file on the emulated bus, known by their index in the file:
// plugged in at the start, pulled out and plugged in again on command. Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ControlCommands.h"
#include "ConverterState.h"
#include "EmulatedUsbBus.h"
#include "ImageReport.h"

// A request that fails for one converter beside what its bench entry says, by its index.
struct ConverterFailure {
    std::size_t converter = 0;
    FailingRequest request;
};

class BenchBus {
public:
    // Plugs in every converter; `linkDir` as for EmulatedConverterOf. A converter named in
    // `startImages` starts with that image, as if plugged in again with it. `failures` stay with
    // their converter when it is plugged in again.
    BenchBus(CEmulatedUsbBus& bus, const std::vector<ConverterState>& converters,
             const std::string& linkDir, const std::vector<ReportedImage>& startImages = {},
             const std::vector<ConverterFailure>& failures = {});

    // Returns what was wrong with the command, or "". A converter plugged in again brings what
    // its EEPROM holds by then, as a real one would after a replug.
    std::string Apply(const ControlCommand& command);

    // Every converter's image as its EEPROM holds it now (or held it when it was pulled out).
    std::vector<ReportedImage> Images() const;

private:
    CEmulatedUsbBus& m_bus;
    mutable std::mutex m_mutex;
    std::vector<EmulatedFt232r> m_converters;
    std::vector<CEmulatedUsbBus::ConverterId> m_ids;
};

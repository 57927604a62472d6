/*
 * Translates a bench converter's settings into the emulated chip's terms: images, failing USB
 * requests and a terminal name. The image comes from Ft232rImageOf, which also builds a second one
 * when the converter was plugged in with other strings.
 */
#include "BenchConverters.h"

#include <algorithm>

#include "BenchEepromImage.h"
#include "Ft232rChip.h"

namespace {

// True only if every keepable field is listed; a partial list gives false, so writes then take
// effect in full.
bool KeepsEverything(const ConverterState& converter) {
    const std::vector<std::string> names = KeepableFieldNames();
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return converter.keptOnProgram.count(name) != 0;
    });
}

}  // namespace

EmulatedFt232r EmulatedConverterOf(const ConverterState& converter, const std::string& linkDir) {
    EmulatedFt232r emulated;
    emulated.image = Ft232rImageOf(converter);
    if (converter.pluggedInAs) {
        // Only serial number and description differ from the current contents. Building a whole
        // image from the copy gives it string offsets and a checksum of its own.
        ConverterState asPluggedIn = converter;
        asPluggedIn.serialNumber = converter.pluggedInAs->serialNumber;
        asPluggedIn.description = converter.pluggedInAs->description;
        emulated.pluggedInImage = Ft232rImageOf(asPluggedIn);
    }
    emulated.chipId = converter.chipId;
    emulated.keepsOldContents = KeepsEverything(converter);
    if (converter.Fails(ConverterOperation::Open))
        emulated.failingRequests.push_back({ftdi_request::kReset});
    if (converter.Fails(ConverterOperation::Read))
        emulated.failingRequests.push_back({ftdi_request::kReadEeprom});
    if (converter.Fails(ConverterOperation::Program)) {
        emulated.failingRequests.push_back({ftdi_request::kWriteEeprom});
        emulated.failingRequests.push_back({ftdi_request::kEraseEeprom});
    }
    emulated.releaseFails = converter.Fails(ConverterOperation::Close);
    // Without a positive port number the terminal name stays unset. Port 7 with the link directory
    // "/tmp/x" gives ttyUSB7 leading to /tmp/x/com7.
    if (converter.comPort && *converter.comPort > 0 &&
        !converter.Fails(ConverterOperation::ComPort)) {
        const std::string number = std::to_string(*converter.comPort);
        emulated.ttyName = "ttyUSB" + number;
        if (!linkDir.empty()) emulated.ttyTarget = linkDir + "/com" + number;
    }
    return emulated;
}

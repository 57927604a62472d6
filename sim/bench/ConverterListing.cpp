/*
 * Chooses between the descriptors a converter was plugged in with and those it holds now, and
 * keeps the former up to date across programming calls.
 */
#include "ConverterListing.h"

#include <cstring>

#include "FtStatusCodes.h"

namespace {

PluggedInDescriptors HeldNow(const ConverterState& state) {
    return {state.serialNumber, state.description};
}

}  // namespace

PluggedInDescriptors ListedDescriptors(const ConverterState& state, const ListingOptions& options,
                                       bool portOpen) {
    PluggedInDescriptors listed =
        options.listsCurrentSerial || !state.pluggedInAs ? HeldNow(state) : *state.pluggedInAs;
    if (portOpen && options.openPortListsNoSerial) listed.serialNumber.clear();
    return listed;
}

std::uint32_t CopyListedSerialNumber(const std::string& serial, char* buffer, std::uint32_t size) {
    // The zero needs room too: a 16-character serial number is refused at size 16 and fits at 17.
    if (buffer == nullptr || serial.size() >= size) return ft_status::kInvalidParameter;
    std::memcpy(buffer, serial.data(), serial.size());
    buffer[serial.size()] = '\0';
    return FT_OK;
}

void RememberPluggedInDescriptors(const ConverterState& before, ConverterState& after) {
    // An earlier value wins, so programming A to B to C still remembers A; going back to A clears
    // it.
    const PluggedInDescriptors pluggedIn = before.pluggedInAs.value_or(HeldNow(before));
    if (HeldNow(after) == pluggedIn) {
        after.pluggedInAs.reset();
    } else {
        after.pluggedInAs = pluggedIn;
    }
}

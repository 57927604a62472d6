#include "ConverterWatch.h"

#include <algorithm>
#include <utility>

std::optional<std::vector<std::string>> WatchAttachedConverters(IConverterLibrary& library) {
    std::uint32_t count = 0;
    if (library.GetDeviceCount(&count) != FT_OK || count > kMostWatchedConverters) return {};
    std::vector<std::string> serials;
    serials.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        std::string serial;
        if (library.GetDeviceSerialNumber(index, serial) != FT_OK) return {};
        serials.push_back(std::move(serial));
    }
    return serials;
}

std::optional<std::uint32_t> IndexOfSerial(const std::vector<std::string>& serials,
                                           const std::string& serial) {
    const auto found = std::find(serials.begin(), serials.end(), serial);
    // With A, B, A listed, B gives 1 and A gives nothing.
    if (found == serials.end() || std::find(found + 1, serials.end(), serial) != serials.end())
        return {};
    return static_cast<std::uint32_t>(found - serials.begin());
}

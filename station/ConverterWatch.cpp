#include "ConverterWatch.h"

#include <algorithm>
#include <cstring>

std::optional<std::vector<std::string>> WatchAttachedConverters(IConverterLibrary& library) {
    std::uint32_t count = 0;
    if (library.GetDeviceCount(&count) != FT_OK || count > kMostWatchedConverters) return {};
    std::vector<std::string> serials;
    serials.reserve(count);
    for (std::uint32_t index = 0; index < count; ++index) {
        // Read only up to a zero within the buffer, whatever the library left in it.
        char buffer[kLongestListedSerial + 1] = {};
        if (library.GetDeviceSerialNumber(index, buffer, sizeof(buffer)) != FT_OK) return {};
        const void* zero = std::memchr(buffer, '\0', sizeof(buffer));
        const std::size_t length = zero != nullptr
                                       ? static_cast<std::size_t>(static_cast<const char*>(zero) -
                                                                  static_cast<const char*>(buffer))
                                       : sizeof(buffer);
        serials.emplace_back(buffer, length);
    }
    return serials;
}

std::optional<std::uint32_t> IndexOfSerial(const std::vector<std::string>& serials,
                                           const std::string& serial) {
    const auto found = std::find(serials.begin(), serials.end(), serial);
    if (found == serials.end() || std::find(found + 1, serials.end(), serial) != serials.end())
        return {};
    return static_cast<std::uint32_t>(found - serials.begin());
}

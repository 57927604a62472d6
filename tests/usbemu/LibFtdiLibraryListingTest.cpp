// The Linux program's converter library lists the emulated converters as the station reads them:
// each serial number from sysfs whole, in the 8-bit text the EEPROM holds, and never cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ConverterWatch.h"
#include "EmulatedUsbBus.h"
#include "FtStatusCodes.h"
#include "FtdiTestSupport.h"
#include "LibFtdiConverterLibrary.h"

namespace {

struct ListedSerialCase {
    const char* name;
    std::string serial;  // 8-bit, as the EEPROM holds it
};

TEST(UsbemuLibraryListing, EachSerialNumberIsListedWholeInItsEightBitText) {
    // Two 16-character serial numbers in sequence differ only in their last character.
    const ListedSerialCase cases[] = {
        {"eight characters", "FT5K2M8A"},
        {"fifteen characters", "FT0123456789ABC"},
        {"sixteen characters", "FT0123456789ABCD"},
        {"sixteen, the next in sequence", "FT0123456789ABCE"},
        {"Latin-1", "FT\xDCXT1N9"},
        {"sixteen Latin-1 characters", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xFF\xB5\xE9RT1N9Z"},
    };
    CEmulatedUsbBus bus;
    for (const ListedSerialCase& entry : cases) bus.Plug(Pluggable(BenchFt232r(entry.serial)));

    LibFtdiLibraryCreation created = CLibFtdiConverterLibrary::Create({});
    ASSERT_NE(created.library, nullptr);
    CLibFtdiConverterLibrary& library = *created.library;

    const auto watched = WatchAttachedConverters(library);
    ASSERT_TRUE(watched.has_value());
    std::vector<std::string> listed = *watched;
    std::vector<std::string> expected;
    for (const ListedSerialCase& entry : cases) expected.push_back(entry.serial);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    // The library's side of it, for each: the whole text, never one cut short, and a failed
    // call leaves the caller's text as it was.
    for (std::uint32_t index = 0; index < watched->size(); ++index) {
        const std::string& serial = (*watched)[index];
        std::string read = "x";
        ASSERT_EQ(library.GetDeviceSerialNumber(index, read), FT_OK) << serial;
        EXPECT_EQ(read, serial);
    }
    std::string untouched = "x";
    EXPECT_EQ(library.GetDeviceSerialNumber(static_cast<std::uint32_t>(watched->size()), untouched),
              ft_status::kDeviceNotFound);
    EXPECT_EQ(untouched, "x");
}

}  // namespace

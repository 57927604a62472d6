// The Linux program's converter library against an emulated converter: a converter whose EEPROM a
// write cut in the middle left with a wrong checksum cannot be read, but the record it held before
// is programmed over it whole, giving its image before byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConverterProblemTexts.h"
#include "EmulatedUsbBus.h"
#include "Ft232rChip.h"
#include "FtdiTestSupport.h"
#include "LibFtdiConverterLibrary.h"

namespace {

class UsbemuLibFtdiLibrary : public testing::Test {
protected:
    // The library's record of what the bus holds now, read through the library itself.
    bool ReadRecord(EepromRecord& record, FtStatus& status) {
        return WithOpenConverter([&](FtHandle handle) {
            status = library->ReadEeprom(handle, record);
            return true;
        });
    }
    template <typename Call>
    bool WithOpenConverter(Call call) {
        std::uint32_t count = 0;
        if (library->GetDeviceCount(&count) != FT_OK || count != 1) return false;
        FtHandle handle;
        if (library->Open(0, &handle) != FT_OK) return false;
        const bool called = call(handle);
        return library->Close(handle) == FT_OK && called;
    }

    // The EEPROM reads the converter saw: each whole read begins at word 0 (a chip ID's words lie
    // elsewhere).
    std::size_t WholeReads(CEmulatedUsbBus::ConverterId id) const {
        std::size_t reads = 0;
        for (const ReceivedRequest& request : bus.Requests(id))
            if (request.setup.request == ftdi_request::kReadEeprom && request.setup.index == 0)
                ++reads;
        return reads;
    }
    void CreateLibrary() {
        LibFtdiLibraryCreation created =
            CLibFtdiConverterLibrary::Create([this](const ConverterProblem& problem) {
                explained += ConverterProblemText(problem);
            });
        ASSERT_TRUE(created.library) << static_cast<int>(created.problem->fault);
        library = std::move(created.library);
    }

    CEmulatedUsbBus bus;
    std::wstring explained;
    std::unique_ptr<CLibFtdiConverterLibrary> library;
};

TEST_F(UsbemuLibFtdiLibrary, ARecordIsProgrammedWholeOverAnImageACutWriteDamaged) {
    const EmulatedFt232r intact = Pluggable(BenchFt232r("CUT00001"));
    const CEmulatedUsbBus::ConverterId first = bus.Plug(intact);
    LibFtdiLibraryCreation created = CLibFtdiConverterLibrary::Create(
        [this](const ConverterProblem& problem) { explained += ConverterProblemText(problem); });
    ASSERT_TRUE(created.library) << static_cast<int>(created.problem->fault);
    library = std::move(created.library);
    EepromRecord before;
    FtStatus status = FT_OK;
    ASSERT_TRUE(ReadRecord(before, status));
    ASSERT_EQ(status, FT_OK);

    // The same converter after a write cut inside its manufacturer's string: the first words
    // new, the rest and the checksum old.
    bus.Unplug(first);
    EmulatedFt232r cut = intact;
    const char* written = "Quar";
    for (std::size_t at = 0; at < std::strlen(written); ++at)
        cut.image[0x1A + 2 * at] = static_cast<std::uint8_t>(written[at]);
    ASSERT_NE(cut.image, intact.image);
    const CEmulatedUsbBus::ConverterId damaged = bus.Plug(cut);

    EepromRecord unreadable;
    ASSERT_TRUE(ReadRecord(unreadable, status));
    EXPECT_NE(status, FT_OK);
    EXPECT_NE(explained.find(L"besch\u00E4digt"), std::wstring::npos);

    ASSERT_TRUE(WithOpenConverter([&](FtHandle handle) {
        status = library->ProgramEeprom(handle, before);
        return true;
    }));
    EXPECT_EQ(status, FT_OK) << std::string(explained.begin(), explained.end());
    EXPECT_EQ(bus.Eeprom(damaged).image, intact.image);
}

// A write starts from the image the guard's read found on the same handle: one read before the
// programming call, none inside it; a programming call with no read before it reads once itself.
// Either way what is written is the record asked for, and a refused record writes nothing.
TEST_F(UsbemuLibFtdiLibrary, AWriteReadsTheChipOnceBeforeProgrammingIt) {
    const CEmulatedUsbBus::ConverterId id = bus.Plug(Pluggable(BenchFt232r("ONCE0001")));
    CreateLibrary();
    EepromRecord record;
    FtStatus status = FT_OK;
    ASSERT_TRUE(ReadRecord(record, status));
    ASSERT_EQ(status, FT_OK);
    const std::size_t readsBefore = WholeReads(id);

    ASSERT_TRUE(WithOpenConverter([&](FtHandle handle) {
        EXPECT_EQ(library->ReadEeprom(handle, record), FT_OK);
        EXPECT_EQ(WholeReads(id), readsBefore + 1);
        record.description = "KP-Einrichter";
        EXPECT_EQ(library->ProgramEeprom(handle, record), FT_OK)
            << std::string(explained.begin(), explained.end());
        EXPECT_EQ(WholeReads(id), readsBefore + 1);
        // What a write may have changed is read again before the next one.
        record.description = "Norvalt Tastkonsole";
        EXPECT_EQ(library->ProgramEeprom(handle, record), FT_OK);
        EXPECT_EQ(WholeReads(id), readsBefore + 2);
        // Held to the image it starts from: a target the chip cannot hold is refused.
        record.fields[Ft232rField::MaxPower] = 91;
        EXPECT_NE(library->ProgramEeprom(handle, record), FT_OK);
        return true;
    }));
    EXPECT_NE(explained.find(L"MaxPower"), std::wstring::npos);
    EepromRecord after;
    ASSERT_TRUE(ReadRecord(after, status));
    ASSERT_EQ(status, FT_OK);
    EXPECT_EQ(after.description, "Norvalt Tastkonsole");
}

}  // namespace

// The architecture of a vendor library is read from its PE header, never by loading it.
#include "PeArchitecture.h"

#include <gtest/gtest.h>

#include <fstream>

#include "LibraryLoadTexts.h"
#include "TempDirectory.h"

namespace {

// A minimal image: DOS header with the NT header's offset, then "PE\0\0" and the machine.
std::vector<std::uint8_t> Image(std::uint16_t machine, std::uint32_t ntOffset = 0x80) {
    std::vector<std::uint8_t> bytes(ntOffset + 24, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<std::uint8_t>(ntOffset >> (8 * i));
    bytes[ntOffset] = 'P';
    bytes[ntOffset + 1] = 'E';
    bytes[ntOffset + 4] = static_cast<std::uint8_t>(machine);
    bytes[ntOffset + 5] = static_cast<std::uint8_t>(machine >> 8);
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TEST(PeArchitecture, ReadsTheMachineOfAnImage) {
    const struct {
        std::uint16_t machine;
        PeArchitecture expected;
    } cases[] = {
        {0x014C, PeArchitecture::X86},
        {0x8664, PeArchitecture::X64},
        {0xAA64, PeArchitecture::Arm64},
        {0x01C4, PeArchitecture::Other},  // 32-bit ARM
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeArchitectureOfImage(Image(c.machine)), c.expected) << c.machine;
    }
    EXPECT_EQ(PeArchitectureOfImage(Image(0x014C, 0x40)), PeArchitecture::X86);
}

TEST(PeArchitecture, RefusesWhatIsNoImageWithoutReadingPastTheBytes) {
    std::vector<std::uint8_t> noMz = Image(0x8664);
    noMz[0] = 'X';
    std::vector<std::uint8_t> noSignature = Image(0x8664);
    noSignature[0x81] = 'X';
    std::vector<std::uint8_t> cutBeforeMachine = Image(0x8664);
    cutBeforeMachine.resize(0x80 + 5);
    std::vector<std::uint8_t> offsetPastEnd = Image(0x8664);
    offsetPastEnd[0x3C] = 0xF0;
    std::vector<std::uint8_t> offsetHuge = Image(0x8664);
    offsetHuge[0x3F] = 0xFF;  // near 4 GiB: must not wrap
    const std::vector<std::uint8_t> cases[] = {
        {},
        std::vector<std::uint8_t>(0x3F, 0),
        noMz,
        noSignature,
        cutBeforeMachine,
        offsetPastEnd,
        offsetHuge,
    };
    for (const auto& bytes : cases) {
        // Read from an exactly sized copy, so the sanitizers catch a read past the end.
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_EQ(PeArchitectureOfImage({exact.get(), bytes.size()}), std::nullopt) << bytes.size();
    }
}

TEST(PeArchitecture, FindsAForeignLibraryInTheFirstFolderThatHoldsIt) {
    const TempDirectory program;
    const TempDirectory system;
    const std::vector<std::filesystem::path> folders{program.Path(), system.Path()};

    // Nowhere: nothing to report.
    EXPECT_EQ(FindForeignLibrary(L"FTD2XX.dll", folders), std::nullopt);

    // Only the system folder holds a 32-bit file.
    WriteFile(system.Path() / "FTD2XX.dll", Image(0x014C));
    std::optional<ForeignLibrary> found = FindForeignLibrary(L"FTD2XX.dll", folders);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, system.Path());
    EXPECT_EQ(found->architecture, PeArchitecture::X86);

    // A 64-bit file in the program's folder comes first in the search: not a mismatch.
    WriteFile(program.Path() / "FTD2XX.dll", Image(0x8664));
    EXPECT_EQ(FindForeignLibrary(L"FTD2XX.dll", folders), std::nullopt);

    // An ARM64 file there is.
    WriteFile(program.Path() / "FTD2XX.dll", Image(0xAA64));
    found = FindForeignLibrary(L"FTD2XX.dll", folders);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, program.Path());
    EXPECT_EQ(found->architecture, PeArchitecture::Arm64);

    // A file that is no image is no architecture mismatch either.
    WriteFile(program.Path() / "FTD2XX.dll", {'n', 'o', 'p', 'e'});
    EXPECT_EQ(FindForeignLibrary(L"FTD2XX.dll", folders), std::nullopt);
}

TEST(ConverterLibraryLoadMessage, NamesFileFolderBothArchitecturesAndTheRemedy) {
    ConverterLibraryLoadStatus status;
    status.problem = ConverterLibraryProblem::ChipIdWrongArchitecture;
    status.folder = L"C:\\Pelvaro";
    status.foundArchitecture = PeArchitecture::X86;
    EXPECT_EQ(ConverterLibraryLoadMessage(status),
              L"Die Treiberbibliothek FTChipID.dll im Ordner \u201EC:\\Pelvaro\u201C ist f\u00FCr "
              L"32 Bit (x86) gebaut. Pelvaro ist ein Programm f\u00FCr 64 Bit (x64) und kann "
              L"nur Bibliotheken dieser Architektur laden. Bitte legen Sie die 64-Bit-Ausgabe "
              L"(x64) von FTChipID.dll in den Ordner von pelvaro.exe.");

    status.problem = ConverterLibraryProblem::D2xxWrongArchitecture;
    const std::wstring d2xx = ConverterLibraryLoadMessage(status);
    EXPECT_EQ(d2xx.rfind(L"Die Treiberbibliothek FTD2XX.dll im Ordner \u201EC:\\Pelvaro\u201C", 0),
              0u);
    EXPECT_NE(d2xx.find(L"64-Bit-Treiber (x64) der USB-Seriell-Wandler"), std::wstring::npos);
}

}  // namespace

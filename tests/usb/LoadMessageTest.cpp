#include "LibraryLoadTexts.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(ConverterLibraryLoadMessage, NamesTheLibraryAndTheMissingFunction) {
    const struct {
        ConverterLibraryLoadStatus status;
        const wchar_t* start;
    } cases[] = {
        {{ConverterLibraryProblem::D2xxNotLoaded, 0, 126},
         L"Die Treiberbibliothek FTD2XX.dll konnte nicht geladen werden."},
        {{ConverterLibraryProblem::ChipIdNotLoaded, 0, 126},
         L"Die Treiberbibliothek FTChipID.dll konnte nicht geladen werden."},
        {{ConverterLibraryProblem::D2xxFunctionMissing, 37, 127},
         L"Die Treiberbibliothek FTD2XX.dll enthält die Funktion Nr. 37 nicht."},
        {{ConverterLibraryProblem::ChipIdFunctionMissing, 1, 127},
         L"Die Treiberbibliothek FTChipID.dll enthält die Funktion Nr. 1 nicht."},
    };
    for (const auto& c : cases) {
        const std::wstring message = ConverterLibraryLoadMessage(c.status);
        EXPECT_FALSE(c.status.Ok());
        EXPECT_EQ(message.rfind(c.start, 0), 0u) << static_cast<int>(c.status.problem);
        EXPECT_NE(message.find(L"Treiber der USB-Seriell-Wandler"), std::wstring::npos);
    }
    for (const auto& [problem, library, name, ordinal] :
         {std::tuple{ConverterLibraryProblem::D2xxFunctionMisplaced, L"FTD2XX.dll",
                     L"FT_GetComPortNumber", 80},
          std::tuple{ConverterLibraryProblem::ChipIdFunctionMisplaced, L"FTChipID.dll",
                     L"FTID_GetDeviceSerialNumber", 2}}) {
        ConverterLibraryLoadStatus status{problem, ordinal, 0, L"C:\\Pelvaro"};
        status.functionName = name;
        const std::wstring message = ConverterLibraryLoadMessage(status);
        EXPECT_EQ(
            message.rfind(std::wstring(L"Die Treiberbibliothek ") + library +
                              L" im Ordner \u201EC:\\Pelvaro\u201C f\u00FChrt die Funktion " +
                              name + L" nicht unter der Nr. " + std::to_wstring(ordinal) + L",",
                          0),
            0u);
        EXPECT_NE(message.find(L"Treiber der USB-Seriell-Wandler"), std::wstring::npos);
    }
    EXPECT_TRUE(ConverterLibraryLoadStatus{}.Ok());
    EXPECT_EQ(ConverterLibraryLoadMessage(ConverterLibraryLoadStatus{}), L"");
}

}  // namespace

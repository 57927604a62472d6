#include "ConverterLibraryLoadStatus.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(ConverterLibraryLoadStatus{}.Ok());
    EXPECT_EQ(ConverterLibraryLoadMessage(ConverterLibraryLoadStatus{}), L"");
}

}  // namespace

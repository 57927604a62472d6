// The console's journal table says each entry's outcome in its own sentence, the differing fields
// shown visibly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "JournalReport.h"

namespace {

JournalRecord Entry(std::optional<JournalOutcome> outcome, std::vector<std::string> fields = {}) {
    JournalRecord record;
    record.entry.id = "e1";
    record.entry.read.serialNumber = "FT5K2M8A";
    record.entry.write.serialNumber = "QV5K2M8A";
    if (outcome) {
        record.outcome.emplace();
        record.outcome->outcome = *outcome;
        record.outcome->differingFields = std::move(fields);
    }
    return record;
}

TEST(JournalReport, TheTableSaysEachOutcomeInItsSentence) {
    struct Case {
        JournalRecord record;
        const wchar_t* sentence;
    };
    const Case cases[] = {
        {Entry(JournalOutcome::Checked), L"geschrieben und gepr\u00FCft"},
        {Entry(JournalOutcome::ReadBackDiffers, {"Description", "Cbus\x1b"}),
         L"zur\u00FCckgelesen abweichend: Description, Cbus\\x1b"},
        {Entry(JournalOutcome::ReadBackFailed), L"geschrieben, Zur\u00FCcklesen fehlgeschlagen"},
        {Entry(JournalOutcome::ProgramFailed), L"Schreiben fehlgeschlagen"},
        {Entry(std::nullopt), L"unvollendet (Programm w\u00E4hrend des Schreibens beendet)"},
    };
    const CLatin1Codec codec;
    for (const Case& c : cases) {
        const std::wstring table = JournalTable({c.record}, codec, L"/j");
        const std::wstring row = table.substr(table.rfind(L"QV5K2M8A"));
        EXPECT_NE(row.find(std::wstring(L"  ") + c.sentence + L"  "), std::wstring::npos)
            << std::string(table.begin(), table.end());
    }
}

}  // namespace

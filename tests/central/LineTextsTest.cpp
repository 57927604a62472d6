// The German words for the line's database: what failed, the driver's words on one line, the
// SQLSTATE and the native error, and for the tables what to do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LineTexts.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The text must begin with the first expectation, while the second may stand anywhere in it.
struct FailureWords {
    CentralFailure failure;
    const wchar_t* starts;
    const wchar_t* alsoSays;
};

// The driver's message with its newlines and tab has to come out on one line with single blanks.
// The native error is named when there is one, as in "Fehler 101"; for 0 the bracket closes right
// after the SQLSTATE. In SchemaNotCurrent the first number is the version found: 0 means no tables
// yet, and 2 against 1 means tables newer than the program.
TEST(LineTextsTest, EachCauseIsNamedWithWhatToDo) {
    const FailureWords cases[] = {
        {OdbcFailure{OdbcStep::Connect, "08001", 101,
                     "connection to server failed:\n\tConnection refused\n"},
         L"Die Datenbank der Linie ist nicht erreichbar: connection to server failed: Connection "
         L"refused (SQLSTATE 08001, Fehler 101).",
         L"warten"},
        {OdbcFailure{OdbcStep::Execute, "23502", 7, "null value"},
         L"Die Datenbank der Linie hat die Zeilen nicht angenommen: null value", L"23502"},
        {OdbcFailure{OdbcStep::Commit, "08007", 0, ""},
         L"Die Datenbank der Linie hat nicht best\u00E4tigt, dass sie die Zeilen gespeichert hat",
         L"(SQLSTATE 08007)"},
        {SchemaNotCurrent{0, 1}, L"Die Datenbank der Linie hat noch keine Tabellen",
         L"zentrale einrichten"},
        {SchemaNotCurrent{2, 1}, L"Die Tabellen der Datenbank der Linie haben Version 2, neuer",
         L"auf den Stand der Linie"},
    };
    for (const FailureWords& words : cases) {
        const std::wstring text = CentralFailureText(words.failure);
        // rfind with position 0 looks at the beginning alone, so this is a test for how the text
        // starts.
        EXPECT_EQ(text.rfind(words.starts, 0), 0u) << std::string(text.begin(), text.end());
        EXPECT_THAT(text, HasSubstr(words.alsoSays));
        EXPECT_THAT(text, Not(HasSubstr(L"\n")));
    }
}

// A wait of 0 s is worded like one of 1 s, while 40 s is given as it is.
TEST(LineTextsTest, AWriteRefusedForTheLineSaysNothingWasWritten) {
    const std::wstring text =
        LineRequiredRefusalText(OdbcFailure{OdbcStep::Connect, "08001", 0, "timeout expired"});
    EXPECT_THAT(text, HasSubstr(L"es wurde nichts geschrieben"));
    EXPECT_THAT(text, HasSubstr(L"timeout expired"));
    EXPECT_EQ(LineBackingOffText(0), LineBackingOffText(1)) << "never \"in 0 s\"";
    EXPECT_THAT(LineBackingOffText(40), HasSubstr(L"in 40 s"));
}

}  // namespace

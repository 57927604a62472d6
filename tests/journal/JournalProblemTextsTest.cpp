// Each cause of a failed journal write or read in the words people read, in the form of the
// store that gives it: an errno as the POSIX store names it, a Windows error as the Windows
// store does, a cause of the program's own in its sentence.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "JournalProblemTexts.h"
#include "SystemErrorWords.h"

namespace {

// The folder path has the POSIX form and goes with the errno cases, the file path the Windows form
// and goes with the Windows error cases. Nothing here creates or opens either: they serve only as
// text to be quoted in the expected sentences.
constexpr const wchar_t* kFolder = L"/home/anna/.local/state/pelvaro";
constexpr const wchar_t* kFile = L"C:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll\\x.jsonl";

// Turns each byte into one wide character without decoding, which is right for ASCII only. That is
// enough for the words strerror gives in the "C" locale a program starts in.
std::wstring Widened(const char* bytes) {
    return std::wstring(bytes, bytes + std::strlen(bytes));
}

// One problem and the sentence it must give. The text holds one "{}" at most, since Expected fills
// in only the first.
struct ProblemCase {
    JournalProblem problem;
    // "{}" stands for the system's part: "errno <n> (<strerror>)" or SystemErrorText's.
    const wchar_t* text;
};

// Builds the whole expected sentence from the case's pattern. On Linux, EACCES makes the system's
// part "errno 13 (Permission denied)", so "lesen: {}" becomes "lesen: errno 13 (Permission
// denied)". strerror is asked when the test runs, as its words differ between systems.
std::wstring Expected(const ProblemCase& c) {
    std::wstring system;
    if (c.problem.error.kind == SystemError::Kind::Errno)
        system = L"errno " + std::to_wstring(c.problem.error.code) + L" (" +
                 Widened(std::strerror(static_cast<int>(c.problem.error.code))) + L")";
    // This part comes from the same function the program uses, so the table checks where a Windows
    // error is placed, while its own form is checked by the test below.
    if (c.problem.error.kind == SystemError::Kind::Windows)
        system = SystemErrorText(c.problem.error.code);
    std::wstring text = c.text;
    const std::size_t at = text.find(L"{}");
    // A cause of the program's own has no "{}" in its text and no system part; its sentence is
    // compared as it stands.
    return at == std::wstring::npos ? text : text.replace(at, 2, system);
}

// The kind of error decides the wording as much as the failure does: MakeFolder says "anlegen"
// with an errno but not with a Windows error, and FolderIsAFile reads like a failed MakeFolder
// with ENOTDIR but gets its own sentence when it carries no system error.
TEST(JournalProblemTexts, EachCauseIsWordedAsItsStoreSaidIt) {
    using F = JournalFailure;
    const SystemError eacces = SystemError::Errno(EACCES);
    const SystemError eio = SystemError::Errno(EIO);
    const SystemError denied = SystemError::Windows(5);
    const SystemError full = SystemError::Windows(112);
    const ProblemCase cases[] = {
        {{F::MakeFolder, eacces, kFolder},
         L"Ordner \u201E/home/anna/.local/state/pelvaro\u201C anlegen: {}"},
        {{F::FolderIsAFile, SystemError::Errno(ENOTDIR), kFolder},
         L"Ordner \u201E/home/anna/.local/state/pelvaro\u201C anlegen: {}"},
        {{F::SyncFolder, eio, kFolder},
         L"Ordner \u201E/home/anna/.local/state/pelvaro\u201C auf die Platte bringen: {}"},
        {{F::OpenFile, eacces, L"/p/f"}, L"Datei \u201E/p/f\u201C \u00F6ffnen: {}"},
        {{F::OpenFileToRead, SystemError::Errno(ELOOP), L"/p/f"},
         L"Datei \u201E/p/f\u201C lesen: {}"},
        {{F::WriteFile, SystemError::Errno(ENOSPC), L"/p/f"},
         L"Datei \u201E/p/f\u201C schreiben: {}"},
        {{F::FlushFile, eio, L"/p/f"}, L"Datei \u201E/p/f\u201C auf die Platte bringen: {}"},
        {{F::ReadFile, eio, L"/p/f"}, L"Datei \u201E/p/f\u201C lesen: {}"},
        {{F::MakeFolder, denied, L"C:\\A\\Pelvaro"}, L"Ordner \u201EC:\\A\\Pelvaro\u201C: {}"},
        {{F::FolderIsAFile, {}, L"C:\\A\\Pelvaro"},
         L"\u201EC:\\A\\Pelvaro\u201C ist eine Datei, kein Ordner"},
        {{F::OpenFile, denied, kFile},
         L"Datei \u201EC:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll\\x.jsonl\u201C: {}"},
        {{F::OpenFileToRead, denied, kFile},
         L"Datei \u201EC:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll\\x.jsonl\u201C: {}"},
        {{F::WriteFile, full, kFile},
         L"Schreiben in \u201EC:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll\\x.jsonl"
         L"\u201C: {}"},
        {{F::FlushFile, full, kFile},
         L"Auf die Platte bringen von \u201EC:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll"
         L"\\x.jsonl\u201C: {}"},
        {{F::ReadFile, denied, kFile},
         L"Lesen von \u201EC:\\Users\\Anna\\AppData\\Local\\Pelvaro\\Protokoll\\x.jsonl\u201C: {}"},
        {{F::NoUserDataFolder, {}, {}},
         L"Der lokale Anwendungsdaten-Ordner des Benutzers ist nicht zu finden"},
        {{F::EntryWouldNotReadBack, {}, {}},
         L"Der Protokolleintrag lie\u00DFe sich nicht unver\u00E4ndert wieder lesen."},
        {{F::TooLargeToShow, {}, {}}, L"zu gro\u00DF, um es hier zu zeigen"},
    };
    for (const ProblemCase& c : cases)
        EXPECT_EQ(JournalProblemText(c.problem), Expected(c)) << c.text;
}

// The system's words follow its number, without the full stop and line break the system ends
// them with; where the system has none, the number stands alone.
TEST(JournalProblemTexts, AWindowsErrorIsItsNumberAndTheSystemsWords) {
    // Both results are allowed for each number, because the words depend on the system the test
    // runs on. Without words, code 5 must give exactly "Systemfehler 5"; the number is decimal, so
    // 0xDEAD appears as 57005.
    for (const unsigned long code : {5ul, 112ul, 0xDEADul}) {
        const std::wstring words = SystemErrorWords(SystemError::Windows(code));
        const std::wstring number = L"Systemfehler " + std::to_wstring(code);
        EXPECT_EQ(SystemErrorText(code), words.empty() ? number : number + L": " + words);
        // back() on an empty string is undefined, so the ending is looked at only where there are
        // words.
        if (!words.empty()) {
            EXPECT_NE(words.back(), L'.') << code;
            EXPECT_NE(words.back(), L'\n') << code;
        }
    }
#ifdef _WIN32
    // The loop above would also pass if no code had any words; this makes sure that on Windows at
    // least a common error has them.
    EXPECT_FALSE(SystemErrorWords(SystemError::Windows(5)).empty());
#else
    EXPECT_TRUE(SystemErrorWords(SystemError::Windows(5)).empty());
#endif
}

}  // namespace

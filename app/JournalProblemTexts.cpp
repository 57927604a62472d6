#include "JournalProblemTexts.h"

#include <cstddef>

#include "RowTables.h"
#include "SystemErrorWords.h"

namespace {

// One row per failure. The two stores say the system's error each in their own way, so a row
// has a form for each; a failure that comes without an error number has its own sentence.
struct JournalProblemRow {
    JournalFailure failure;
    // With an errno: "<errnoWhat> „<path>“ <errnoStep>: errno <n> (<the system's words>)".
    const wchar_t* errnoWhat;
    const wchar_t* errnoStep;
    // With a Windows error: "<windowsLead>„<path>“: Systemfehler <n>: <the system's words>".
    const wchar_t* windowsLead;
    // Without an error number of a form above: the sentence, the path in place of "{}".
    const wchar_t* text;
};

// clang-format off
constexpr JournalProblemRow kJournalProblems[] = {
    {JournalFailure::MakeFolder, L"Ordner", L"anlegen", L"Ordner ", nullptr},
    {JournalFailure::FolderIsAFile, L"Ordner", L"anlegen", nullptr,
     L"\u201E{}\u201C ist eine Datei, kein Ordner"},
    {JournalFailure::SyncFolder, L"Ordner", L"auf die Platte bringen",
     L"Auf die Platte bringen von ", nullptr},
    {JournalFailure::OpenFile, L"Datei", L"\u00F6ffnen", L"Datei ", nullptr},
    {JournalFailure::OpenFileToRead, L"Datei", L"lesen", L"Datei ", nullptr},
    {JournalFailure::WriteFile, L"Datei", L"schreiben", L"Schreiben in ", nullptr},
    {JournalFailure::FlushFile, L"Datei", L"auf die Platte bringen",
     L"Auf die Platte bringen von ", nullptr},
    {JournalFailure::ReadFile, L"Datei", L"lesen", L"Lesen von ", nullptr},
    {JournalFailure::NoUserDataFolder, nullptr, nullptr, nullptr,
     L"Der lokale Anwendungsdaten-Ordner des Benutzers ist nicht zu finden"},
    {JournalFailure::EntryWouldNotReadBack, nullptr, nullptr, nullptr,
     L"Der Protokolleintrag lie\u00DFe sich nicht unver\u00E4ndert wieder lesen."},
    {JournalFailure::TooLargeToShow, nullptr, nullptr, nullptr,
     L"zu gro\u00DF, um es hier zu zeigen"},
};
// clang-format on

static_assert(OneRowPerValue(
                  kJournalProblems, static_cast<std::size_t>(JournalFailure::Count),
                  [](const JournalProblemRow& row) { return row.failure; },
                  // Every failure is worded, whatever error number it comes with.
                  [](const JournalProblemRow& row) {
                      return (row.errnoWhat == nullptr) == (row.errnoStep == nullptr) &&
                             (row.text != nullptr ||
                              (row.errnoWhat != nullptr && row.windowsLead != nullptr));
                  }),
              "one row per failure, in the enumeration's order; each worded with any error");

std::wstring Quoted(const std::wstring& path) {
    return L"\u201E" + path + L"\u201C";
}

std::wstring ErrnoText(const JournalProblemRow& row, const JournalProblem& problem) {
    return std::wstring(row.errnoWhat) + L" " + Quoted(problem.path) + L" " + row.errnoStep +
           L": errno " + std::to_wstring(problem.error.code) + L" (" +
           SystemErrorWords(problem.error) + L")";
}

std::wstring WindowsText(const JournalProblemRow& row, const JournalProblem& problem) {
    return std::wstring(row.windowsLead) + Quoted(problem.path) + L": " +
           SystemErrorText(problem.error.code);
}

}  // namespace

std::wstring JournalProblemText(const JournalProblem& problem) {
    const JournalProblemRow& row = kJournalProblems[static_cast<std::size_t>(problem.failure)];
    const bool byErrno = problem.error.kind == SystemError::Kind::Errno && row.errnoWhat;
    const bool byWindows = problem.error.kind == SystemError::Kind::Windows && row.windowsLead;
    if (!byErrno && !byWindows && row.text != nullptr) {
        std::wstring text = row.text;
        const std::size_t at = text.find(L"{}");
        return at == std::wstring::npos ? text : text.replace(at, 2, problem.path);
    }
    return byErrno || row.windowsLead == nullptr ? ErrnoText(row, problem)
                                                 : WindowsText(row, problem);
}

std::wstring SystemErrorText(unsigned long windowsError) {
    std::wstring words = SystemErrorWords(SystemError::Windows(windowsError));
    std::wstring text = L"Systemfehler " + std::to_wstring(windowsError);
    return words.empty() ? text : text + L": " + words;
}

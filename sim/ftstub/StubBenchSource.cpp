#include "StubBenchSource.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <utility>

#include "WinFile.h"

namespace {

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted or stored; a failed measurement gives an empty string.
std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            size);
    }
    return wide;
}

// WriteConsoleW works only on a real console. GetConsoleMode fails for a pipe or a file, which
// gets UTF-8 bytes instead; a process without a standard error has no usable handle and is
// skipped.
void WriteToStderr(const std::wstring& line) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } else {
        const std::string utf8 = Utf8FromWide(line);
        WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        // The result excludes the terminator when the value fits but includes it when the buffer
        // is too small. A value of 300 characters first returns 301, the buffer grows to 301, and
        // the next round returns 300 and trims it. It loops because the value may change in
        // between. An empty variable counts as unset.
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

std::string FileProblem(const std::wstring& path, std::string_view problem) {
    return "Prüfstand-Datei \"" + Utf8FromWide(path) + "\": " + std::string(problem);
}

// Repeating the same complaint on every call would bury the first one.
std::mutex lastProblemMutex;
std::string lastProblem;

void ForgetLastProblem() {
    const std::lock_guard lock(lastProblemMutex);
    lastProblem.clear();
}

}  // namespace

// Only the message is compared, not the library name. The lock is held through the output, so
// lines from two threads don't mix.
void ReportStubProblem(std::wstring_view libraryName, const std::string& message) {
    const std::lock_guard lock(lastProblemMutex);
    if (message == lastProblem) return;
    lastProblem = message;
    const std::wstring line =
        std::wstring(libraryName) + L" (Prüfstand): " + WideFromUtf8(message) + L"\n";
    WriteToStderr(line);
    OutputDebugStringW(line.c_str());
}

BenchResult<StubBench> LoadStubBench(std::wstring_view libraryName) {
    const auto fail = [libraryName](std::string message) {
        ReportStubProblem(libraryName, message);
        return BenchResult<StubBench>{std::nullopt, std::move(message)};
    };
    std::optional<std::wstring> path = EnvironmentValue(kBenchVariable);
    if (!path || path->empty()) {
        return fail("Umgebungsvariable PELVARO_BENCH ist nicht gesetzt");
    }
    std::optional<std::string> text = ReadWholeFile(*path);
    if (!text) {
        // Fetched before anything else, since later Windows calls may overwrite the thread's error
        // code.
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return fail(FileProblem(*path, missing ? "nicht gefunden"
                                               : "kann nicht gelesen werden (Windows-Fehler " +
                                                     std::to_string(error) + ")"));
    }
    BenchResult<BenchSetup> parsed = ParseBench(*text);
    if (!parsed.Ok()) return fail(FileProblem(*path, parsed.error));
    // After a good load the same problem counts as new and is reported again if it comes back.
    ForgetLastProblem();
    // The raw text goes along because PersistConverter passes it to RenderBench when it writes the
    // file back.
    return {StubBench{std::move(*path), std::move(*text), std::move(*parsed.value)}, {}};
}

std::set<std::int32_t> LoadOpenComPorts(std::wstring_view libraryName) {
    const std::optional<std::wstring> path = EnvironmentValue(kOpenPortsVariable);
    if (!path || path->empty()) return {};
    // The simulator writes the file before it is ready and replaces it whole at every change.
    const std::optional<std::string> text = ReadWholeFile(*path);
    if (!text) return {};  // no simulator (any more): no port is open
    std::optional<std::set<std::int32_t>> ports = ParseOpenComPorts(*text);
    // Unreadable content is reported, unlike a missing file, but gives the same answer: no port is
    // open.
    if (!ports) {
        ReportStubProblem(libraryName, "Datei der offenen COM-Ports \"" + Utf8FromWide(*path) +
                                           "\" nicht lesbar");
        return {};
    }
    return std::move(*ports);
}

// A converter library status other than 0 reaches the support trace, the console report's JSON
// and the journal's outcome with its number and its name: one table of failures, each at the
// write of "setzen" on the in-memory stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "CliRun.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"
#include "TraceWriter.h"
#include "TracingConverterLibrary.h"

namespace {

// Runs the whole "setzen" command against an in-memory bench while one chosen library call returns
// a chosen status, then follows that status to each place it must appear. The calls pass through a
// tracing layer, then the failing layer, then the bench, so the trace sees the substituted status
// as if the library had returned it. The failing layer tells the write from the scan by counting
// openings of converter 0, and the first read from the read-back by whether programming has been
// reached. Each table row names the call, the status and the expected texts.
enum class FailingCall { Open, Read, Program, ReadBack, Close };

// The stand-in, failing one call of converter 0's write (its second opening: the first is the
// scan's) with a chosen status.
class StatusFailingLibrary final : public IConverterLibrary {
public:
    // The inner library is held by reference and must outlive this object.
    StatusFailingLibrary(IConverterLibrary& inner, FailingCall call, FtStatus status)
        : m_inner(inner), m_call(call), m_status(status) {}

    FtStatus GetDeviceCount(std::uint32_t* count) override { return m_inner.GetDeviceCount(count); }
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override {
        return m_inner.GetDeviceSerialNumber(index, serial);
    }
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override {
        return m_inner.GetChipId(handle, chipId);
    }
    FtStatus Open(std::int32_t index, FtHandle* handle) override {
        if (index == 0 && ++m_opens == 2 && m_call == FailingCall::Open) return m_status;
        const FtStatus status = m_inner.Open(index, handle);
        if (index == 0 && status == FT_OK) m_written = m_opens == 2 ? *handle : FtHandle{};
        return status;
    }
    FtStatus Close(FtHandle handle) override {
        const FtStatus status = m_inner.Close(handle);
        return InWrite(handle) && m_call == FailingCall::Close ? m_status : status;
    }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        if (InWrite(handle)) {
            const bool afterProgram = m_programmed;
            if ((m_call == FailingCall::Read && !afterProgram) ||
                (m_call == FailingCall::ReadBack && afterProgram))
                return m_status;
        }
        return m_inner.ReadEeprom(handle, data);
    }
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
        if (InWrite(handle) && m_call == FailingCall::Program) return m_status;
        m_programmed = InWrite(handle);
        return m_inner.ProgramEeprom(handle, data);
    }
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        return m_inner.GetPortName(handle, port);
    }

private:
    bool InWrite(FtHandle handle) const { return m_written != FtHandle{} && handle == m_written; }

    IConverterLibrary& m_inner;
    FailingCall m_call;
    FtStatus m_status;
    int m_opens = 0;
    FtHandle m_written;
    bool m_programmed = false;
};

class StatusLibrarySource final : public IConverterLibrarySource {
public:
    explicit StatusLibrarySource(IConverterLibrary& library) : m_library(library) {}
    // Hands out the same borrowed library on each call and leaves the error text untouched. The
    // library stays owned by the test.
    IConverterLibrary* Acquire(std::wstring&) override { return &m_library; }

private:
    IConverterLibrary& m_library;
};

struct StatusCase {
    const char* name;
    FailingCall call;
    FtStatus status;
    const char* statusName;
    const char* callName;        // the report's "call"
    const char* traceCall;       // the trace line's call
    const char* writeOutcome;    // the report's "writeOutcome"
    const char* journalOutcome;  // the journal's outcome line; null: no entry written
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class LibraryStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LibraryStatus, ShowsWithItsNumberAndNameInTraceReportAndJournal) {
    const StatusCase& c = GetParam();
    InMemoryConverterBench bench;
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    // Declaration order matters: each layer refers to the one before it, so the bench must be
    // created first and destroyed last.
    StatusFailingLibrary failing(bench, c.call, c.status);
    std::ostringstream traceText;
    CTraceWriter trace(traceText);
    CTracingConverterLibrary traced(failing, trace);
    StatusLibrarySource source(traced);
    ScriptedIdentifiers identifiers;
    // The scripted answer is keyed by port 51, the number the converter was added with.
    identifiers.typesByPort = {{Com(51), kDeviceTypeRadioStick}};
    CLatin1Codec codec;
    MemoryJournal journal;
    std::atomic<bool> interrupted{false};
    std::string output;
    // The first callback collects the report for parsing, while the second discards its text.
    const CliEnvironment environment{source,
                                     identifiers,
                                     codec,
                                     journal.journal,
                                     interrupted,
                                     [&output](std::string_view text) { output += text; },
                                     [](std::string_view) {}};
    const CliParseResult parsed = ParseCommandLine({L"setzen", L"--json"});
    ASSERT_TRUE(parsed.options.has_value());

    // The exit code is 1 for each case, even for Close, where the data was written and checked
    // before the failure.
    EXPECT_EQ(RunCli(*parsed.options, environment), 1);

    const nlohmann::json report = nlohmann::json::parse(output);
    const nlohmann::json& converter = report["converters"].at(0);
    EXPECT_EQ(converter["outcome"], "failed");
    EXPECT_EQ(converter["writeOutcome"], c.writeOutcome);
    // Two key and value pairs make a JSON object here. For Close the whole object must match, so
    // an extra key in closeStatus would fail the test.
    const nlohmann::json expected{{"status", c.status}, {"statusName", c.statusName}};
    if (c.call == FailingCall::Close) {
        EXPECT_EQ(converter["closeStatus"], expected);
    } else {
        EXPECT_EQ(converter["libraryStatus"]["call"], c.callName);
        EXPECT_EQ(converter["libraryStatus"]["status"], c.status);
        EXPECT_EQ(converter["libraryStatus"]["statusName"], c.statusName);
    }

    const std::string traceLine = std::string("library.") + c.traceCall;
    // For the Read case this gives "status=11 (FT_EEPROM_READ_FAILED)".
    const std::string statusText = "status=" + std::to_string(c.status) + " (" + c.statusName + ")";
    EXPECT_NE(traceText.str().find(statusText), std::string::npos) << traceText.str();
    EXPECT_NE(traceText.str().find(traceLine), std::string::npos);

    const std::vector<JournalRecord> records = journal.Records();
    // Null marks the Open and Read cases, which fail before programming and so must leave the
    // journal empty.
    if (c.journalOutcome == nullptr) {
        EXPECT_TRUE(records.empty());
        return;
    }
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].outcome.has_value());
    EXPECT_STREQ(JournalOutcomeName(records[0].outcome->outcome), c.journalOutcome);
    if (c.call == FailingCall::Close) {
        // The journal outcome for Close is "checked" and carries no status, so the close failure
        // shows only in the report and the trace.
        EXPECT_FALSE(records[0].outcome->status.has_value());
    } else {
        // Comparing the optional with a plain value also fails when the optional is empty.
        EXPECT_EQ(records[0].outcome->status, c.status);
    }
}

// Read and ReadBack expect the same call name and differ in writeOutcome. The names become part of
// the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Failures, LibraryStatus,
    ::testing::Values(StatusCase{"Open", FailingCall::Open, 3, "FT_DEVICE_NOT_OPENED", "FT_Open",
                                 "Open", "openFailed", nullptr},
                      StatusCase{"Read", FailingCall::Read, 11, "FT_EEPROM_READ_FAILED",
                                 "FT_EE_Read", "ReadEeprom", "readFailed", nullptr},
                      StatusCase{"Program", FailingCall::Program, 12, "FT_EEPROM_WRITE_FAILED",
                                 "FT_EE_Program", "ProgramEeprom", "programFailed",
                                 "programFailed"},
                      StatusCase{"ReadBack", FailingCall::ReadBack, 4, "FT_IO_ERROR", "FT_EE_Read",
                                 "ReadEeprom", "readBackFailed", "readBackFailed"},
                      StatusCase{"Close", FailingCall::Close, 18, "FT_OTHER_ERROR", "FT_Close",
                                 "Close", "closeFailed", "checked"},
                      // A value the library does not name still carries its number.
                      StatusCase{"Unnamed", FailingCall::Program, 4711, "FT_STATUS_4711",
                                 "FT_EE_Program", "ProgramEeprom", "programFailed",
                                 "programFailed"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

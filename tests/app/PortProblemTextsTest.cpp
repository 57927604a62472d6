// A port's failure is worded where people read it: the driver says what it means, the system's
// words are kept, and a port this user may not open says what to do, in the report and the trace.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "FakePortDriver.h"
#include "PortProblemTexts.h"
#include "SerialPort.h"
#include "TraceLines.h"
#include "TraceWriter.h"
#include "TracingPortDriver.h"

namespace {

const std::wstring kDialoutWords =
    L"Zugriff verweigert: Serielle Ports d\u00FCrfen nur Mitglieder der Gruppe dialout "
    L"\u00F6ffnen; den Benutzer mit \"sudo usermod -aG dialout BENUTZER\" aufnehmen und neu "
    L"anmelden";

struct Refusal {
    const char* why;
    std::uint32_t error;
    PortFault fault;
    std::wstring words;      // of the opening, as the report gives them
    std::string traceWords;  // of the trace line
};

TEST(PortProblemTexts, AnOpeningRefusedIsWordedByWhatItMeans) {
    const Refusal refusals[] = {
        {"held by another program", kFakeAccessDenied, PortFault::Other, L"Zugriff verweigert",
         "(Zugriff verweigert)"},
        {"a terminal of a group the user is not in", 13, PortFault::NoPermission, kDialoutWords,
         "(Zugriff verweigert: Serielle Ports d\\u{00fc}rfen nur Mitglieder der Gruppe dialout "
         "\\u{00f6}ffnen; den Benutzer mit \\\"sudo usermod -aG dialout BENUTZER\\\" aufnehmen "
         "und neu anmelden)"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.why);
        FakePortDriver ports;
        FakePort& port = ports.AddPort(3);
        port.refusesOpen = true;
        port.openError = refusal.error;
        port.openFault = refusal.fault;
        std::ostringstream text;
        CTraceWriter trace(text);
        CTracingPortDriver traced(ports, trace, PortFailureWords);

        CSerialPort link(traced);
        EXPECT_NE(link.ConnectStick(3), S_OK);
        const OpeningOutcome& outcome = link.LastOpening();
        EXPECT_EQ(outcome.end, OpeningEnd::PortNotOpened);
        EXPECT_EQ(outcome.systemError, std::optional<std::uint32_t>(refusal.error));
        EXPECT_EQ(outcome.fault, refusal.fault);
        // The link keeps the system's words; the people's words are chosen from both.
        EXPECT_EQ(outcome.systemErrorText, ports.ErrorText(refusal.error));
        EXPECT_EQ(SystemErrorWords(outcome), refusal.words);

        const std::vector<std::string> lines = TraceLines(text.str());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(WithoutStamp(lines.front()), R"(t1 port.Open(name="\\\\.\\COM3") = failed: )" +
                                                   std::to_string(refusal.error) + " " +
                                                   refusal.traceWords);
    }
}

TEST(PortProblemTexts, OnlyAnOpeningASystemErrorEndedHasWords) {
    OpeningOutcome silent{OpeningEnd::NoAnswer};
    silent.fault = PortFault::NoPermission;
    EXPECT_EQ(SystemErrorWords(silent), L"");
    EXPECT_EQ(PortFailureWords(PortFault::Other, L"Permission denied"), L"Permission denied");
    EXPECT_EQ(PortFailureWords(PortFault::NoPermission, L"Permission denied"), kDialoutWords);
}

}  // namespace

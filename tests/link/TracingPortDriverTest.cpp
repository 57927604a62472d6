// The traced port driver: the link sees exactly what it would see untraced, and the trace holds
// every call with its arguments, its result and the bytes moved.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FakePortDriver.h"
#include "LinkFixture.h"
#include "SerialPort.h"
#include "TraceLines.h"
#include "TraceText.h"
#include "TraceWriter.h"
#include "TracingPortDriver.h"

namespace {

// A stick on COM3 that answers the probe; everything else is silent.
void AddStick(FakePortDriver& ports) {
    // The script has one exchange: the link's StickFrame(0x01, 2) is met with StickFrame(0x81, 2),
    // handed over as a single chunk.
    Respond(ports.AddPort(3), {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
}

// Goes through both logs in step, so the order of calls counts as well as their content. The sizes
// are compared first because the loop reads b at the indexes of a. One differing field, even just
// the result or the time-outs, makes the logs unequal.
bool SameEvents(const std::vector<FakeEvent>& a, const std::vector<FakeEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].port != b[i].port || a[i].bytes != b[i].bytes ||
            a[i].amount != b[i].amount || a[i].ok != b[i].ok || a[i].timeouts != b[i].timeouts ||
            a[i].line != b[i].line) {
            return false;
        }
    }
    return true;
}

// Runs the same steps twice, once straight on a fake driver and once with the tracing driver
// between link and fake. Each fake logs what reaches it, so equal logs mean that tracing added,
// dropped or changed no call.
TEST(TracingPortDriver, LinkTrafficIsTheSameAsUntraced) {
    FakePortDriver plain;
    AddStick(plain);
    CSerialPort plainLink(plain);
    ASSERT_EQ(plainLink.ConnectStick(3), S_OK);
    plainLink.Disconnect();
    // AddStick adds only COM3, so this connection fails and brings the failed-open path into the
    // comparison too.
    EXPECT_EQ(plainLink.ConnectTK(4), E_FAIL);

    FakePortDriver traced;
    AddStick(traced);
    std::ostringstream text;
    CTraceWriter trace(text);
    // Each object works through the ones declared before it: the link calls the tracing driver,
    // which calls the fake and writes to the trace. Destruction runs in reverse, so the link goes
    // while its driver still exists.
    CTracingPortDriver tracing(traced, trace);
    CSerialPort tracedLink(tracing);
    ASSERT_EQ(tracedLink.ConnectStick(3), S_OK);
    tracedLink.Disconnect();
    EXPECT_EQ(tracedLink.ConnectTK(4), E_FAIL);

    EXPECT_TRUE(SameEvents(plain.events, traced.events));
    // One line per driver call, in the same order.
    const std::vector<std::string> lines = TraceLines(text.str());
    // Has to stop the test on a mismatch, because the loop uses one index for both the lines and
    // the events.
    ASSERT_EQ(lines.size(), traced.events.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char* call = "";
        switch (traced.events[i].kind) {
            // A refused open is still a call of Open. Its outcome stands in the result part of the
            // line, so both kinds expect the same call name.
            case FakeEvent::Kind::Open:
            case FakeEvent::Kind::OpenFailed:
                call = "port.Open(";
                break;
            case FakeEvent::Kind::GetTimeouts:
                call = "port.GetTimeouts(";
                break;
            case FakeEvent::Kind::SetTimeouts:
                call = "port.SetTimeouts(";
                break;
            case FakeEvent::Kind::GetLine:
                call = "port.GetLineSettings(";
                break;
            case FakeEvent::Kind::SetLine:
                call = "port.SetLineSettings(";
                break;
            case FakeEvent::Kind::Read:
                call = "port.Read(";
                break;
            case FakeEvent::Kind::Write:
                call = "port.Write(";
                break;
            case FakeEvent::Kind::Close:
                call = "port.Close(";
                break;
            case FakeEvent::Kind::Sleep:
                call = "port.Sleep(";
                break;
        }
        // Searched for anywhere in the line, since the time stamp and the thread mark come before
        // the call.
        EXPECT_NE(lines[i].find(call), std::string::npos) << i << ": " << lines[i];
    }
}

// Makes each driver call once with known values and compares the whole trace text, apart from the
// time stamps.
TEST(TracingPortDriver, EveryCallWithArgumentsResultAndBytes) {
    FakePortDriver ports;
    FakePort& com3 = ports.AddPort(3);
    com3.Answer({0x81, 0x02, 0x00});
    // The write takes only 2 of the 4 bytes offered and still succeeds. The trace then has to show
    // written=2 next to all four bytes, "01 02 00 fe", not just the two that went out.
    com3.writes.push_back({FakePort::WriteStep::Kind::Partial, 2});
    std::ostringstream text;
    CTraceWriter trace(text);
    CTracingPortDriver driver(ports, trace);

    PortHandle port = nullptr;
    ASSERT_TRUE(driver.Open(L"\\\\.\\COM3", port));
    ASSERT_NE(port, nullptr);
    PortTimeouts timeouts;
    // The test sets no time-outs beforehand, so the 11, 22, 33, 44 and 55 in the expected line are
    // the fake's own starting values.
    EXPECT_TRUE(driver.GetTimeouts(port, timeouts));
    // The fields are in the order of the trace line: interval, the two read values, the two write
    // values. kReturnAtOnce appears there as 4294967295, the largest 32-bit number, and 500 as
    // writeConstant.
    EXPECT_TRUE(driver.SetTimeouts(port, PortTimeouts{PortTimeouts::kReturnAtOnce, 0, 0, 500, 0}));
    LineSettings line;
    EXPECT_TRUE(driver.GetLineSettings(port, line));
    // Replaces all four values just read (4800, 7, 2, 2), so the two settings lines share no
    // number. Parity and stop bits are traced as the numbers of their enumerators, here 0 and 0.
    line.baudRate = 115200;
    line.byteSize = 8;
    line.parity = Parity::None;
    line.stopBits = StopBits::One;
    EXPECT_TRUE(driver.SetLineSettings(port, line));
    std::uint8_t buffer[8] = {};
    std::uint32_t read = 0;
    EXPECT_TRUE(driver.Read(port, buffer, sizeof buffer, read));
    EXPECT_EQ(read, 3u);
    const std::uint8_t probe[] = {0x01, 0x02, 0x00, 0xfe};
    std::uint32_t written = 0;
    EXPECT_TRUE(driver.Write(port, probe, sizeof probe, written));
    EXPECT_EQ(written, 2u);
    driver.Sleep(50);
    driver.Close(port);

    const std::vector<std::string> lines = TraceLines(text.str());
    const std::string handle = PointerText(port);
    // The trace doubles each backslash of a name. The wide literal above stands for \\.\COM3,
    // which the trace writes as \\\\.\\COM3; the raw string shows that text as it is.
    const std::vector<std::string> expected = {
        R"(t1 port.Open(name="\\\\.\\COM3") = )" + handle,
        "t1 port.GetTimeouts(port=" + handle +
            ") = ok interval=11 readMultiplier=22 readConstant=33 writeMultiplier=44 "
            "writeConstant=55",
        "t1 port.SetTimeouts(port=" + handle +
            " interval=4294967295 readMultiplier=0 readConstant=0 writeMultiplier=0 "
            "writeConstant=500) = ok",
        "t1 port.GetLineSettings(port=" + handle +
            ") = ok baud=4800 byteSize=7 parity=2 stopBits=2",
        "t1 port.SetLineSettings(port=" + handle +
            " baud=115200 byteSize=8 parity=0 stopBits=0) = ok",
        "t1 port.Read(port=" + handle + " size=8) = ok read=3 | 81 02 00",
        "t1 port.Write(port=" + handle + " size=4) = ok written=2 | 01 02 00 fe",
        "t1 port.Sleep(ms=50) = done",
        "t1 port.Close(port=" + handle + ") = done",
    };
    ASSERT_EQ(lines.size(), expected.size()) << text.str();
    // Only the stamp varies from run to run. A line whose stamp is malformed comes back with "bad
    // stamp: " in front and so fails the comparison as well.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(WithoutStamp(lines[i]), expected[i]);
}

// Checks each failure twice: the caller gets the fake's status unchanged, and the trace shows its
// number with the system's words.
TEST(TracingPortDriver, FailedCallsAreTracedWithTheSystemErrorAndItsWords) {
    FakePortDriver ports;
    FakePort& com3 = ports.AddPort(3);
    // COM4 exists but refuses to open, while COM9 is never added. The two opens therefore fail
    // with different numbers, 5 and 2.
    ports.AddPort(4).refusesOpen = true;
    com3.failing = {{FakeEvent::Kind::SetLine, 0, kFakeAccessDenied},
                    {FakeEvent::Kind::GetTimeouts, 0, 1234}};
    com3.FailRead();
    com3.writes.push_back({FakePort::WriteStep::Kind::Fail, 0, kFakeGenFailure});
    std::ostringstream text;
    CTraceWriter trace(text);
    CTracingPortDriver driver(ports, trace);

    PortHandle port = nullptr;
    EXPECT_EQ(driver.Open(L"\\\\.\\COM9", port), PortStatus::Failure(kFakeFileNotFound));
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(driver.Open(L"\\\\.\\COM4", port), PortStatus::Failure(kFakeAccessDenied));
    // The calls below need a real handle, so the test stops here if the open fails.
    ASSERT_TRUE(driver.Open(L"\\\\.\\COM3", port));
    PortTimeouts timeouts;
    EXPECT_EQ(driver.GetTimeouts(port, timeouts), PortStatus::Failure(1234));
    LineSettings line;
    // The settings are passed as constructed, which is why the trace shows four zeros: arguments
    // are traced even when the call fails.
    EXPECT_EQ(driver.SetLineSettings(port, line), PortStatus::Failure(kFakeAccessDenied));
    std::uint8_t buffer[4] = {};
    std::uint32_t read = 0;
    EXPECT_EQ(driver.Read(port, buffer, sizeof buffer, read), PortStatus::Failure(kFakeGenFailure));
    const std::uint8_t bytes[] = {0x55};
    std::uint32_t written = 0;
    EXPECT_EQ(driver.Write(port, bytes, 1, written), PortStatus::Failure(kFakeGenFailure));

    const std::vector<std::string> lines = TraceLines(text.str());
    const std::string handle = PointerText(port);
    const std::string genFailure =
        "failed: 31 (Ein an das System angeschlossenes Ger\\u{00e4}t funktioniert nicht.)";
    // A failed read shows read=0 and no bytes, while a failed write still shows the bytes it was
    // given, here 55.
    const std::vector<std::string> expected = {
        R"(t1 port.Open(name="\\\\.\\COM9") = failed: 2 (Das System kann die angegebene )"
        R"(Datei nicht finden.))",
        R"(t1 port.Open(name="\\\\.\\COM4") = failed: 5 (Zugriff verweigert))",
        R"(t1 port.Open(name="\\\\.\\COM3") = )" + handle,
        // A number the system has no words for is shown alone.
        "t1 port.GetTimeouts(port=" + handle + ") = failed: 1234",
        "t1 port.SetLineSettings(port=" + handle +
            " baud=0 byteSize=0 parity=0 stopBits=0) = failed: 5 (Zugriff verweigert)",
        "t1 port.Read(port=" + handle + " size=4) = " + genFailure + " read=0",
        "t1 port.Write(port=" + handle + " size=1) = " + genFailure + " written=0 | 55",
    };
    ASSERT_EQ(lines.size(), expected.size()) << text.str();
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(WithoutStamp(lines[i]), expected[i]);
}

}  // namespace

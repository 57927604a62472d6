// The simulator on real pseudo-terminals: a client opens the link as the program opens its COM
// port and speaks with the simulated devices.
#include "Simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "SimTerminal.h"
#include "SimTestSupport.h"

namespace devsim {
namespace {

// Runs the Simulator inside the test process on real pseudo-terminals and checks both the answers
// a client reads and the entries collected in a MemoryLog. The fixture starts it on this bench and
// runs it on a second thread, so tests wait for log entries instead of assuming that an event has
// already been handled. The tests without the fixture build their own Simulator, to arrange what
// is pending before Run or to check links without running it. Start must succeed before Run, and
// Stop makes Run return so that the thread can be joined.
constexpr char kBench[] = R"({"converters": [
    {"comPort": 5, "device": {"kind": "stick"}},
    {"comPort": 6, "device": {"kind": "tk"}},
    {"comPort": 7, "device": {"kind": "kpe"}},
    {"comPort": 8, "device": {"kind": "silent"}},
    {"comPort": 9, "device": {"kind": "absent"}},
    {"comPort": 10, "device": {"kind": "stick", "mode": 0}}
]})";

class SimulatorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_links.Path().empty());
        std::vector<SimulatedPort> ports;
        std::string error;
        ASSERT_TRUE(ParseBench(kBench, ports, error)) << error;
        // Has to come before the Simulator is built, so that the ports handed over already lead to
        // links in the temporary directory.
        PlaceLinks(ports, m_links.Path());
        m_simulator = std::make_unique<Simulator>(ports, SimulatorOptions{}, m_log);
        // Start is called on the test thread, where a failure can still end SetUp with its error
        // text; only Run moves to the other thread.
        ASSERT_TRUE(m_simulator->Start(error)) << error;
        m_thread = std::thread([this] { m_simulator->Run(); });
        ASSERT_TRUE(m_log.WaitFor([](const auto& e) { return CountEvents(e, "ready") == 1; }));
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp. Then there is no thread and perhaps
        // no simulator, and joinable keeps both calls away. Otherwise the join is required, since
        // destroying a joinable std::thread ends the process.
        if (m_thread.joinable()) {
            m_simulator->Stop();
            m_thread.join();
        }
    }
    std::string Link(int port) const { return m_links / ("com" + std::to_string(port)); }
    // Waits until the port's close has been seen (the transcript is complete up to it).
    bool WaitForClose(int port, std::size_t count = 1) {
        // Closes are counted from the start of the test, so a port closed for the second time
        // needs count 2; with 1 the wait would be met by the first close.
        return m_log.WaitFor(
            [port, count](const auto& e) { return CountEvents(e, "close", port) >= count; });
    }

    // The order of these members matters, as they are destroyed from the last to the first: the
    // simulator goes while its log and the link directory still exist.
    TemporaryDirectory m_links;
    MemoryLog m_log;
    std::unique_ptr<Simulator> m_simulator;
    std::thread m_thread;
};

TEST_F(SimulatorTest, LinksEveryPortButTheAbsentOne) {
    for (int port : {5, 6, 7, 8, 10}) {
        EXPECT_TRUE(std::filesystem::is_symlink(Link(port))) << port;
        EXPECT_EQ(std::filesystem::read_symlink(Link(port)).string(),
                  m_simulator->TerminalPath(port));
    }
    EXPECT_FALSE(std::filesystem::exists(Link(9)));
    EXPECT_EQ(m_simulator->LinkPath(5), Link(5));
    const auto ports = m_log.Events("port");
    // All six converters are recorded, in bench order, so index 4 is com9. The absent one has an
    // entry too, but without a terminal.
    ASSERT_EQ(ports.size(), 6u);
    EXPECT_EQ(ports[0]["kind"], "stick");
    EXPECT_EQ(ports[4]["kind"], "absent");
    EXPECT_FALSE(ports[4].contains("terminal"));
}

TEST_F(SimulatorTest, StickSessionAsTheProgramRunsIt) {
    {
        ClientPort port(Link(5), 115200);
        ASSERT_TRUE(port.IsOpen());
        ASSERT_TRUE(port.Write(StickFrame(0x01, 0x02)));
        // The bench gives com5 no mode, and the answer then repeats the requested one: 0x02 here,
        // 0x01 in the tests that ask for 0x01. Com10 has a fixed mode and answers with that.
        EXPECT_EQ(port.Read(22), StickFrame(0x81, 0x02));
        ASSERT_TRUE(port.SetLine(1000000));
        ASSERT_TRUE(port.Write(FarewellFrame()));
        // Let the farewell be read at 1000000 baud before the port goes.
        ASSERT_TRUE(m_log.WaitFor([](const auto& e) { return CountEvents(e, "rx", 5) == 2; }));
    }
    ASSERT_TRUE(WaitForClose(5));
    std::vector<std::string> events;
    for (const Entry& entry : m_log.Entries())
        if (entry.value("port", 0) == 5 && entry["event"] != "port")
            events.push_back(entry["event"]);
    // Each rx is followed by a device entry, and for the opening request that entry comes before
    // the answer. The port entry dates from the start, not from this session, and is filtered out
    // above.
    EXPECT_EQ(events,
              (std::vector<std::string>{"open", "rx", "device", "tx", "rx", "device", "close"}));
    const auto rx = m_log.Events("rx", 5);
    EXPECT_EQ(rx[0]["frame"], "stick-open");
    EXPECT_EQ(rx[0]["baud"], 115200);
    EXPECT_EQ(rx[1]["frame"], "farewell");
    EXPECT_EQ(rx[1]["baud"], 1000000);
    EXPECT_EQ(rx[1]["understood"], true);
    const auto tx = m_log.Events("tx", 5);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_EQ(tx[0]["bytes"], Hex(StickFrame(0x81, 0x02)));
}

TEST_F(SimulatorTest, StickStaysSilentAtTheWrongSpeed) {
    ClientPort port(Link(5), 9600);
    ASSERT_TRUE(port.Write(StickFrame(0x01, 0x02)));
    // Nothing is expected, so the read lasts its full 300 ms.
    EXPECT_EQ(port.Read(22, 300), Bytes{});
    port.Close();
    // The entries are examined only after the close is logged, when the record of this session is
    // complete.
    ASSERT_TRUE(WaitForClose(5));
    const auto rx = m_log.Events("rx", 5);
    ASSERT_EQ(rx.size(), 1u);
    // Bytes at the wrong speed are still recorded, marked as not understood and with the reason,
    // so a silent device can be explained from the log.
    EXPECT_EQ(rx[0]["understood"], false);
    EXPECT_EQ(rx[0]["reason"], "line settings");
    EXPECT_EQ(rx[0]["baud"], 9600);
}

TEST_F(SimulatorTest, StickInMode0NeedsTheFollowUp) {
    ClientPort port(Link(10), 115200);
    ASSERT_TRUE(port.Write(StickFrame(0x01, 0x02)));
    // The request asks for 0x02, but the bench fixes mode 0, so the answer carries 0x00. The
    // follow-up frame 0x0E gets the same answer.
    EXPECT_EQ(port.Read(22), StickFrame(0x81, 0x00));
    ASSERT_TRUE(port.Write(StickFrame(0x0E, 0x00)));
    EXPECT_EQ(port.Read(22), StickFrame(0x81, 0x00));
}

TEST_F(SimulatorTest, HandUnitAndConfigToolAnswerTheirProbes) {
    ClientPort unit(Link(6), 115200);
    ASSERT_TRUE(unit.Write({0x01, 0x00, 0x01, 0x90}));
    // An answer without payload is 4 bytes long: code 0x02, length 0 and two CRC bytes.
    EXPECT_EQ(unit.Read(4), HandUnitFrame(0x02, {}));
    ClientPort tool(Link(7), 9600);
    ASSERT_TRUE(tool.Write({0x02, 0x01, 0x01, 0x01, 0x03}));
    EXPECT_EQ(tool.Read(5), (Bytes{0x02, 0x01, 0x81, 0x81, 0x03}));
    // The configuration tool at the hand unit's speed hears nothing it knows.
    ASSERT_TRUE(tool.SetLine(115200));
    ASSERT_TRUE(tool.Write({0x02, 0x01, 0x01, 0x01, 0x03}));
    EXPECT_EQ(tool.Read(5, 300), Bytes{});
}

TEST_F(SimulatorTest, SilentPortRecordsEverythingAndAnswersNothing) {
    {
        ClientPort port(Link(8), 115200);
        ASSERT_TRUE(port.Write(StickFrame(0x01, 0x02)));
        EXPECT_EQ(port.Read(1, 200), Bytes{});
        ASSERT_TRUE(port.SetLine(9600));
        ASSERT_TRUE(port.Write(FarewellFrame()));
        // Returns once the first frame is recorded. The second, sent at another speed, must become
        // an entry of its own; the wait for the close below makes sure it is there before the
        // entries are counted.
        ASSERT_TRUE(m_log.WaitFor([](const auto& e) { return CountEvents(e, "rx", 8) == 1; }));
    }
    ASSERT_TRUE(WaitForClose(8));
    const auto rx = m_log.Events("rx", 8);
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0]["baud"], 115200);
    EXPECT_EQ(rx[1]["baud"], 9600);
    EXPECT_EQ(rx[1]["farewell"], true);
    EXPECT_TRUE(m_log.Events("tx", 8).empty());
}

TEST_F(SimulatorTest, PortCanBeOpenedAgainAndAgain) {
    for (int round = 1; round <= 3; ++round) {
        ClientPort port(Link(5), 115200);
        ASSERT_TRUE(port.IsOpen()) << round;
        ASSERT_TRUE(port.Write(StickFrame(0x01, 0x01)));
        EXPECT_EQ(port.Read(22), StickFrame(0x81, 0x01)) << round;
        port.Close();
        // Waiting for as many closes as rounds keeps the sessions apart: the next round opens the
        // link only after the simulator has noticed this close.
        ASSERT_TRUE(WaitForClose(5, static_cast<std::size_t>(round))) << round;
    }
    EXPECT_EQ(m_log.Events("open", 5).size(), 3u);
}

TEST_F(SimulatorTest, UntouchedPortIsAt9600BaudOneStopBit) {
    // What a converter's port has before anybody set it; the program saves and later restores
    // it, so it must read back as a plain speed.
    const UniqueFd fd(open(Link(7).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsOpen());
    LineSettings line;
    EXPECT_TRUE(ReadLineSettings(fd.Get(), line));
    EXPECT_EQ(line, (LineSettings{9600, 1}));
}

// The program may close a port after its farewell and open it again at once; the simulator can
// then find both sessions' bytes waiting at the close. Both sessions happen here before the
// simulator runs, so it always finds them together.
TEST(SimulatorSessions, BytesWrittenAfterAQuickReopenBelongToTheNewSession) {
    TemporaryDirectory links;
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(ParseBench(R"({"converters": [{"comPort": 5, "device": {"kind": "stick"}}]})",
                           ports, error));
    PlaceLinks(ports, links.Path());
    MemoryLog log;
    Simulator simulator(ports, SimulatorOptions{}, log);
    ASSERT_TRUE(simulator.Start(error)) << error;
    {
        ClientPort first(links / "com5", 115200);
        ASSERT_TRUE(first.IsOpen());
        // Stays unread in the terminal, since Run has not been called yet; the second session's
        // request is added behind it.
        ASSERT_TRUE(first.Write(FarewellFrame()));
    }
    ClientPort second(links / "com5", 115200);
    ASSERT_TRUE(second.IsOpen());
    ASSERT_TRUE(second.Write(StickFrame(0x01, 0x01)));

    // A second thread is needed because the Read below waits for an answer that only a running
    // simulator can give.
    std::thread running([&simulator] { simulator.Run(); });
    const Bytes answer = second.Read(22);
    simulator.Stop();
    // The checks come after the join, when nothing writes to the log any more and a failing check
    // cannot leave the thread behind.
    running.join();

    EXPECT_EQ(answer, StickFrame(0x81, 0x01));
    std::vector<std::string> session;
    for (const Entry& entry : log.Entries()) {
        const std::string event = entry.value("event", "");
        if (entry.value("port", 0) != 5 || (event != "open" && event != "close" && event != "rx"))
            continue;
        session.push_back(event == "rx" ? "rx " + entry.value("frame", std::string("?")) : event);
    }
    // There is a single close: the second client is still open when the simulator stops, and no
    // close is expected for it.
    EXPECT_EQ(session,
              (std::vector<std::string>{"open", "rx farewell", "close", "open", "rx stick-open"}));
}

// A stop can arrive together with the last bytes the program wrote before closing the port;
// here the stop is asked for before the simulator runs, so it always finds them together.
TEST(SimulatorSessions, BytesWrittenBeforeTheStopAreRecorded) {
    TemporaryDirectory links;
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(
        ParseBench(R"({"converters": [{"comPort": 5, "device": {"kind": "tk"}}]})", ports, error));
    PlaceLinks(ports, links.Path());
    MemoryLog log;
    Simulator simulator(ports, SimulatorOptions{}, log);
    ASSERT_TRUE(simulator.Start(error)) << error;
    {
        ClientPort port(links / "com5", 115200);
        ASSERT_TRUE(port.IsOpen());
        ASSERT_TRUE(port.Write(FarewellFrame()));
    }
    simulator.Stop();
    // Runs on the test thread, so it must return by itself: the earlier Stop has to be remembered,
    // but the waiting bytes are to be handled first.
    simulator.Run();

    std::vector<std::string> session;
    for (const Entry& entry : log.Entries()) {
        const std::string event = entry.value("event", "");
        if (entry.value("port", 0) != 5 || (event != "open" && event != "close" && event != "rx"))
            continue;
        // Goes by the farewell flag, not the frame name. Other received bytes would show as a
        // plain rx and fail the comparison.
        session.push_back(event == "rx" && entry.value("farewell", false) ? "rx farewell" : event);
    }
    EXPECT_EQ(session, (std::vector<std::string>{"open", "rx farewell", "close"}));
}

TEST(SimulatorLinks, StaleLinksAreReplacedAndOwnLinksRemoved) {
    TemporaryDirectory links;
    const std::string link = links / "com5";
    std::filesystem::create_symlink("/dev/null", link);
    // Belongs to the absent port: Start has to remove this old link although it puts no new one in
    // its place.
    std::filesystem::create_symlink("/dev/null", links / "com9");
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(ParseBench(R"({"converters": [{"comPort": 5, "device": {"kind": "silent"}},
                                             {"comPort": 9, "device": {"kind": "absent"}}]})",
                           ports, error));
    PlaceLinks(ports, links.Path());
    MemoryLog log;
    {
        // Run is never called here; destroying the simulator at the end of the scope is enough to
        // take its link away.
        Simulator simulator(ports, SimulatorOptions{}, log);
        ASSERT_TRUE(simulator.Start(error)) << error;
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), simulator.TerminalPath(5));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(links / "com9")));
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimulatorLinks, ALinkThatWasReplacedMeanwhileIsLeftAlone) {
    TemporaryDirectory links;
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(ParseBench(R"({"converters": [{"comPort": 5}]})", ports, error));
    // The test does not create this directory, so Start has to.
    PlaceLinks(ports, links / "deeper/dir");
    MemoryLog log;
    {
        Simulator simulator(ports, SimulatorOptions{}, log);
        ASSERT_TRUE(simulator.Start(error)) << error;
        std::filesystem::remove(links / "deeper/dir/com5");
        // Takes the place of the simulator's link under the same name. The destructor must
        // therefore look at where the link leads, not just at its path, before removing it.
        std::filesystem::create_symlink("/dev/null", links / "deeper/dir/com5");
    }
    EXPECT_EQ(std::filesystem::read_symlink(links / "deeper/dir/com5").string(), "/dev/null");
}

TEST(SimulatorLinks, SameComNumberTwiceIsRefused) {
    TemporaryDirectory links;
    std::vector<SimulatedPort> ports(2);
    std::string error;
    // The two links are in different directories and would not collide as files; the refusal comes
    // from the shared number 5 alone.
    ASSERT_TRUE(ParseDeviceArgument(links / "a/com5=stick", ports[0], error));
    ASSERT_TRUE(ParseDeviceArgument(links / "b/com5=tk", ports[1], error));
    MemoryLog log;
    Simulator simulator(ports, SimulatorOptions{}, log);
    EXPECT_FALSE(simulator.Start(error));
    EXPECT_NE(error.find("COM5"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(links / "a/com5"));
}

}  // namespace
}  // namespace devsim

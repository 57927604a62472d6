// The file of the COM ports the program holds open, kept by the simulator for the stand-ins.
#include "OpenPortsFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "SimTerminal.h"
#include "SimTestSupport.h"
#include "Simulator.h"
#include "Transcript.h"

namespace devsim {
namespace {

// Runs a simulator on its own thread, opens and closes two simulated COM ports as a client would,
// and checks that the file lists just the ports open at that moment, one number to a line. Before
// each such check the test waits for the matching entry in an in-memory log.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(OpenPortsFile, FollowsTheProgramsOpensAndCloses) {
    TemporaryDirectory links;
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(ParseBench(R"({"converters": [{"comPort": 5, "device": {"kind": "stick"}},
                                              {"comPort": 6, "device": {"kind": "tk"}}]})",
                           ports, error));
    PlaceLinks(ports, links.Path());
    const std::string path = links / "open-ports.txt";
    // The file first, so it is written before the test's log sees an entry.
    OpenPortsFile openPorts;
    ASSERT_TRUE(openPorts.Open(path, error)) << error;
    EXPECT_EQ(FileText(path), "");
    MemoryLog log;
    TeeLog tee;
    tee.Add(openPorts);
    tee.Add(log);
    Simulator simulator(ports, SimulatorOptions{}, tee);
    ASSERT_TRUE(simulator.Start(error)) << error;
    std::thread running([&simulator] { simulator.Run(); });

    {
        ClientPort five(links / "com5", 115200);
        ASSERT_TRUE(five.IsOpen());
        // The open is noticed on the simulator's thread, so reading the file at once would be a
        // race.
        ASSERT_TRUE(log.WaitFor([](const auto& e) { return CountEvents(e, "open", 5) == 1; }));
        EXPECT_EQ(FileText(path), "5\n");
        ClientPort six(links / "com6", 115200);
        ASSERT_TRUE(six.IsOpen());
        ASSERT_TRUE(log.WaitFor([](const auto& e) { return CountEvents(e, "open", 6) == 1; }));
        EXPECT_EQ(FileText(path), "5\n6\n");
        five.Close();
        ASSERT_TRUE(log.WaitFor([](const auto& e) { return CountEvents(e, "close", 5) == 1; }));
        EXPECT_EQ(FileText(path), "6\n");
    }
    // Port six was never closed by hand; leaving the block destroys the client and so closes it.
    ASSERT_TRUE(log.WaitFor([](const auto& e) { return CountEvents(e, "close", 6) == 1; }));
    EXPECT_EQ(FileText(path), "");
    // Stop has to come before join, which waits for Run to return.
    simulator.Stop();
    running.join();
}

}  // namespace
}  // namespace devsim

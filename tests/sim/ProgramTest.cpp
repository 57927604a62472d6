// The pelvaro-devsim program as scripts start it: options, ready file, transcript file, stop by
// signal, links removed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include "SimTerminal.h"

// Runs the simulator program as a child process and judges it from outside: by its exit code, the
// files it writes, the links it makes and the bytes exchanged through them. Tests that expect it
// to serve wait for the ready file before they open a port, then stop it with a signal and collect
// the exit code. Files are polled while the child runs; the full transcript is compared only after
// it has exited. Each test has its own temporary directory, declared before the child so that the
// child is gone before the directory is removed.
extern char** environ;

namespace devsim {
namespace {

// Starts the program with the arguments; its standard output and error go to files.
class Program {
public:
    // Spawns the child at once. A failed spawn does not throw: it leaves m_pid at -1, which makes
    // Started false and Wait return -1.
    Program(const std::vector<std::string>& arguments, const std::string& errorFile,
            const std::string& outputFile = "/dev/null") {
        std::vector<std::string> all{PELVARO_DEVSIM_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside all, so all must be complete before this loop;
        // a later insertion could move the strings and leave argv dangling.
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both redirections happen in the child only. Truncating matters where several runs in one
        // test share an error file: each run then shows just its own messages.
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn returns an error number instead of setting errno, and the pid is not
        // specified after a failure, hence the explicit -1.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        // Covers tests that leave early through a failed ASSERT. SIGKILL cannot be caught, so the
        // Wait that follows ends, and it also reaps the child. After an earlier successful Wait
        // m_pid is -1 and nothing is signalled.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_pid > 0; }
    // Needs a started child that Wait has not collected yet, because kill takes -1 as many
    // processes, not one. Callers have seen the ready file first.
    void Signal(int signal) { kill(m_pid, signal); }
    // Exit code, or -1 when it did not end normally.
    int Wait() {
        int status = 0;
        // Blocks without a time limit until the child ends. A child killed by a signal gives -1,
        // as does a second call.
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid) return -1;
        // Once reaped, the number may be given to another process, so it is forgotten here before
        // the destructor could signal it.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

// A file that cannot be opened gives an empty string, which lets the polling helpers start before
// the program has created it.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so a program started next reads
    // the complete file.
    std::ofstream(path) << text;
}

bool WaitForFile(const std::string& path, int limitMs = 10000) {
    // The limit counts the sleeps alone: 10000 ms means 1000 looks, and the time spent looking
    // comes on top.
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until the file holds the text. The ready file and standard output are written one after
// the other, so one appearing says nothing about the other.
bool WaitForText(const std::string& path, const std::string& text, int limitMs = 10000) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (ReadFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A line that is not valid JSON throws here, so call it once the program has exited and its last
// line is complete.
std::vector<nlohmann::json> ReadTranscript(const std::string& path) {
    std::vector<nlohmann::json> entries;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);)
        entries.push_back(nlohmann::json::parse(line));
    return entries;
}

// Waits until the running simulator has written an entry that matches (lines are flushed one by
// one, so a half-written last line is simply read again on the next look).
template <typename Match>
bool WaitForTranscriptEntry(const std::string& path, Match match, int limitMs = 10000) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        std::istringstream lines(ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            // With exceptions off, a cut-off line gives a discarded value instead of throwing as
            // in ReadTranscript.
            const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_discarded() && match(entry)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(SimProgram, ServesTheBenchUntilTerminatedThenCleansUp) {
    TemporaryDirectory dir;
    WriteFile(dir / "bench.json", R"({"converters": [
        {"serialNumber": "QV000001", "comPort": 3, "device": {"kind": "stick", "mode": 1}},
        {"serialNumber": "QV000002", "comPort": null}
    ]})");
    Program program({"--bench", dir / "bench.json", "--link-dir", dir / "links", "--transcript",
                     dir / "transcript.jsonl", "--ready-file", dir / "ready"},
                    dir / "stderr", dir / "stdout");
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForFile(dir / "ready")) << ReadFile(dir / "stderr");
    {
        ClientPort port(dir / "links/com3", 115200);
        ASSERT_TRUE(port.IsOpen());
        ASSERT_TRUE(port.Write(StickFrame(0x01, 0x02)));
        // The request carries 0x02, but the bench fixes this stick at mode 1, and the answer
        // reports 0x01.
        EXPECT_EQ(port.Read(22), StickFrame(0x81, 0x01));
        ASSERT_TRUE(port.Write(FarewellFrame()));
        // Holds the port open until the farewell is recorded; the end of the scope then closes it.
        ASSERT_TRUE(WaitForTranscriptEntry(dir / "transcript.jsonl", [](const nlohmann::json& e) {
            return e.value("port", 0) == 3 && e.value("farewell", false);
        }));
    }
    // The signal is sent only after this, so the close entry comes from the client's closing and
    // not from the stop.
    ASSERT_TRUE(WaitForTranscriptEntry(dir / "transcript.jsonl", [](const nlohmann::json& e) {
        return e.value("port", 0) == 3 && e.value("event", "") == "close";
    }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    // symlink_status looks at the link itself. Following it would report a left-over link to a
    // vanished terminal as not existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "links/com3")));

    const auto entries = ReadTranscript(dir / "transcript.jsonl");
    // Seven is the six entries expected for port 3 plus the final stop. ASSERT is needed because
    // front and back below require a non-empty vector.
    ASSERT_GE(entries.size(), 7u);
    EXPECT_EQ(entries.front()["event"], "port");
    EXPECT_EQ(entries.front()["port"], 3);
    EXPECT_EQ(entries.back()["event"], "stop");
    std::vector<std::string> events;
    for (const auto& entry : entries)
        if (entry.value("port", 0) == 3) events.push_back(entry["event"]);
    EXPECT_EQ(events, (std::vector<std::string>{"port", "open", "rx", "tx", "rx", "close"}));
    const std::string output = ReadFile(dir / "stdout");
    // rfind with position 0 tests for a prefix. The terminal's number differs from run to run, so
    // the comparison ends before it.
    EXPECT_EQ(output.rfind("COM3 stick " + (dir / "links/com3") + " -> /dev/pts/", 0), 0u)
        << output;
    EXPECT_NE(output.find("\nready\n"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(dir / "stderr"), "");
}

// Ports given on the command line, with the short transcript.
TEST(SimProgram, PortsOnTheCommandLineWithTheShortTranscript) {
    TemporaryDirectory dir;
    Program program({"--transcript", dir / "transcript.txt", "--ready-file", dir / "ready",
                     dir / "com5=stick,mode=2", dir / "com6=kpe", dir / "com7=absent"},
                    dir / "stderr", dir / "stdout");
    ASSERT_TRUE(WaitForFile(dir / "ready")) << ReadFile(dir / "stderr");
    EXPECT_TRUE(WaitForText(dir / "stdout", "ready\n")) << ReadFile(dir / "stdout");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "com7")));
    {
        ClientPort stick(dir / "com5", 115200);
        ASSERT_TRUE(stick.Write(StickFrame(0x01, 0x02)));
        EXPECT_EQ(stick.Read(22), StickFrame(0x81, 0x02));
        ASSERT_TRUE(stick.SetLine(1000000));
        ASSERT_TRUE(stick.Write(FarewellFrame()));
        ClientPort tool(dir / "com6", 9600);
        ASSERT_TRUE(tool.Write({0x02, 0x01, 0x01, 0x01, 0x03}));
        EXPECT_EQ(tool.Read(5), (Bytes{0x02, 0x01, 0x81, 0x81, 0x03}));
        ASSERT_TRUE(tool.SetLine(115200));
        ASSERT_TRUE(tool.Write({0x02, 0x01, 0x01, 0x01, 0x03}));
        // This read is meant to run out, so it gets 300 ms instead of the default 2000.
        EXPECT_EQ(tool.Read(5, 300), Bytes{});  // nothing at the wrong speed
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    const std::string zeros16 = " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string com5 = dir / "com5";
    const std::string com6 = dir / "com6";
    // The whole file is compared, so the short form may hold nothing but byte lines: no port,
    // open, close or stop. Each has link path, direction, speed and bytes; a frame at the wrong
    // speed appears as rx-ignored. Stick lines show 6 bytes plus zeros16, 22 in all.
    EXPECT_EQ(ReadFile(dir / "transcript.txt"),
              com5 + " rx 115200 01 02 00 00 00 00" + zeros16 + "\n" +       //
                  com5 + " tx 115200 81 02 00 00 00 00" + zeros16 + "\n" +   //
                  com5 + " rx 1000000 01 00 45 6e 64 65" + zeros16 + "\n" +  //
                  com6 + " rx 9600 02 01 01 01 03\n" +                       //
                  com6 + " tx 9600 02 01 81 81 03\n" +                       //
                  com6 + " rx-ignored 115200 02 01 01 01 03\n");
}

TEST(SimProgram, InterruptStopsItToo) {
    TemporaryDirectory dir;
    WriteFile(dir / "bench.json", R"({"converters": [{"comPort": 4}]})");
    Program program(
        {"--bench", dir / "bench.json", "--links", dir.Path(), "--ready-file", dir / "ready"},
        dir / "stderr");
    ASSERT_TRUE(WaitForFile(dir / "ready")) << ReadFile(dir / "stderr");
    // The bench entry names no device, and a link is expected all the same.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "com4"));
    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "com4")));
}

TEST(SimProgram, RefusesABadBenchAndBadOptions) {
    TemporaryDirectory dir;
    WriteFile(dir / "bench.json", R"({"converters": [{"comPort": 4, "device": {"kind": "fax"}}]})");
    {
        Program program({"--bench", dir / "bench.json", "--link-dir", dir.Path()}, dir / "stderr");
        // Wait returns -1 for a failed spawn or a crash, so comparing with 2 also proves that the
        // program ran and refused by itself.
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_NE(ReadFile(dir / "stderr").find("unknown kind \"fax\""), std::string::npos);
    }
    {
        Program program({"--bench", dir / "bench.json"}, dir / "stderr");
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_NE(ReadFile(dir / "stderr").find("Usage"), std::string::npos);
    }
    {
        Program program({}, dir / "stderr");
        EXPECT_EQ(program.Wait(), 2);
    }
    {
        // The first argument is valid; one misnamed link is enough to refuse the whole run.
        Program program({dir / "com4=stick", dir / "tty4=stick"}, dir / "stderr");
        EXPECT_EQ(program.Wait(), 2);
        EXPECT_NE(ReadFile(dir / "stderr").find("named comN"), std::string::npos);
    }
    {
        Program program({"--frobnicate", "1"}, dir / "stderr");
        EXPECT_EQ(program.Wait(), 2);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "com4"));
}

}  // namespace
}  // namespace devsim

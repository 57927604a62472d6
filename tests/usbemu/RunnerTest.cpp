// pelvaro-usbemu runs a libftdi program against the converters of a bench file: the program
// sees them, their images are reported before and after, the control FIFO pulls converters out
// and plugs them in again, and its exit code is the program's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts the real runner as a child process, mostly with the probe as its command, and judges it
// by its standard output, its exit code and the image reports it leaves. The fixture gives each
// test a fresh directory for reports, FIFO and links, and builds the command line; the process
// class collects output through a pipe and reaps the child. Reports are read only after the runner
// has ended. This limit applies to each wait for output separately, so a hanging runner fails its
// test instead of blocking it at the pipe.
constexpr auto kGenerously = std::chrono::seconds(60);

// A program started with its standard output in a pipe, read as it comes.
class RunningProgram {
public:
    explicit RunningProgram(std::vector<std::string> arguments) {
        std::array<int, 2> output{};
        EXPECT_EQ(pipe2(output.data(), O_CLOEXEC), 0);
        m_output.Reset(output[0]);
        // The parent's copy of the write end closes when the constructor returns. If it stayed
        // open, the pipe would never report its end and reading the rest of the output would run
        // into the deadline.
        const posix::UniqueFd writeEnd(output[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made on standard output loses the close-on-exec flag, so the child keeps that
        // one while both original pipe ends close in it.
        posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
        std::vector<char*> pointers;
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        // The argument array must end in a null pointer. The others point into the strings of the
        // by-value parameter, which live until the spawn is done.
        pointers.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument must be a path to the program.
        EXPECT_EQ(posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram() {
        // Covers a test that stops early, such as after a failed ASSERT: the child is killed and
        // reaped, so none outlives its test.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads until the output holds `text` (true) or the output ends or time is up (false).
    bool WaitForOutput(const std::string& text) {
        const Clock::time_point deadline = Clock::now() + kGenerously;
        // Searches all the output so far, so text that came in during an earlier wait is found
        // without reading again.
        while (m_text.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }
    // Reads the rest of the output and waits for the end: the exit code, or -1 when it did not
    // end in time.
    int Finish() {
        const Clock::time_point deadline = Clock::now() + kGenerously;
        while (ReadSome(deadline)) {
        }
        // The loop also stops when time is up, and only the clock tells that from the end of the
        // output. The child is then left to the destructor.
        if (Clock::now() > deadline) return -1;
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid) return -1;
        // The process is reaped and its number may be given to another, so the destructor must not
        // signal it.
        m_pid = -1;
        // A death by signal is reported as shells do it: SIGKILL, 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Output() const { return m_text; }

private:
    bool ReadSome(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{m_output.Get(), POLLIN, 0};
        // Zero means the time ran out and a negative result an error; both end the reading. The
        // end of the pipe wakes poll too, and read then returns 0.
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) return false;
        std::array<char, 4096> buffer{};
        const ssize_t count = read(m_output.Get(), buffer.data(), buffer.size());
        if (count <= 0) return false;
        m_text.append(buffer.data(), static_cast<std::size_t>(count));
        return true;
    }

    pid_t m_pid = -1;
    posix::UniqueFd m_output;
    std::string m_text;
};

class UsbemuRunner : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/usbemu-runner.XXXXXX";
        // mkdtemp writes the name it chose over the X's, so the string must be writable and holds
        // the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // With an error code given, remove_all reports a failure there instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::vector<std::string> Runner(std::vector<std::string> options,
                                    std::vector<std::string> command) const {
        std::vector<std::string> arguments = {PELVARO_USBEMU_PROGRAM};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // Always added, so options and command cannot mix; calls that need a malformed line are
        // written out by hand.
        arguments.push_back("--");
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    static std::vector<std::string> Images(const fs::path& report) {
        std::ifstream in(report);
        // With exceptions off, a missing or broken report parses to a discarded value, which is no
        // object. The list then comes back empty and the callers' size checks fail.
        const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
        std::vector<std::string> images;
        if (!json.is_object() || !json.contains("converters")) return images;
        for (const nlohmann::json& converter : json["converters"]) {
            // Indices must run 0, 1, 2 in order, so that a position in the list is also the
            // converter's index.
            EXPECT_EQ(converter["index"].get<std::size_t>(), images.size());
            images.push_back(converter["eeprom"].get<std::string>());
        }
        return images;
    }

    fs::path dir;
};

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(UsbemuRunner, AProgramUnderItListsTheDemoBenchsConverters) {
    RunningProgram runner(
        Runner({"--bench", PELVARO_DEMO_BENCH, "--images-before", (dir / "before.json").string(),
                "--images-after", (dir / "after.json").string()},
               {PELVARO_USBEMU_PROBE, "list"}));
    ASSERT_EQ(runner.Finish(), 0);
    const std::vector<std::string> expected = {
        "FTDI|FT232R USB UART|A9K2L7PX", "FTDI|FT232R USB UART|AL05JX3C",
        "FTDI|USB Serial Port|FT4X7Q2A", "FTDI|USB Serial Port|FTB3M9QZ",
        "FTDI|USB Serial Port|FTH8N4WE", "Quarnefeld|Norvalt USB-Stick|QV7R2K5D"};
    // Sorted, because the order in which libftdi lists converters is not part of what is checked.
    EXPECT_EQ(SortedLines(runner.Output()), expected);

    const std::vector<std::string> before = Images(dir / "before.json");
    ASSERT_EQ(before.size(), 6U);
    for (const std::string& image : before) {
        EXPECT_EQ(image.size(), 256U);
        EXPECT_EQ(image.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // The serial number's descriptor follows "Quarnefeld" (22 bytes from 0x18) and "Norvalt
    // USB-Stick" (36 bytes): its first character, 'Q', at 0x54.
    EXPECT_EQ(before[3].substr(2 * 0x54, 4), "5100");
    // Listing only reads, so the images must not change.
    EXPECT_EQ(Images(dir / "after.json"), before);
}

// The probe's write of 500 mA to the demo bench's third converter (FTB3M9QZ): its power byte
// changed from 90 mA to 500 mA, every other converter's image as it was.
void ExpectOnlyTheThirdsPowerWritten(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
    ASSERT_EQ(before.size(), 6U);
    ASSERT_EQ(after.size(), 6U);
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    // The power byte counts in steps of 2 mA: 0x2d is 45, so 90 mA, and 0xfa is 250, so 500 mA.
    EXPECT_EQ(before[2].substr(2 * 0x09, 2), "2d");
    EXPECT_EQ(after[2].substr(2 * 0x09, 2), "fa");
}

TEST_F(UsbemuRunner, ReportsWhatTheProgramWrote) {
    RunningProgram writer(
        Runner({"--bench", PELVARO_DEMO_BENCH, "--images-before", (dir / "before.json").string(),
                "--images-after", (dir / "after.json").string()},
               {PELVARO_USBEMU_PROBE, "write-max-power", "FTB3M9QZ", "500"}));
    ASSERT_EQ(writer.Finish(), 0);
    const std::vector<std::string> before = Images(dir / "before.json");
    const std::vector<std::string> after = Images(dir / "after.json");
    ExpectOnlyTheThirdsPowerWritten(before, after);
}

TEST_F(UsbemuRunner, AWriteCutLeavesTheWordsBeforeItWrittenAndTheRestAsTheyWere) {
    // Five words: the power in word 4 is written, the checksum in word 63 is not.
    RunningProgram writer(
        Runner({"--bench", PELVARO_DEMO_BENCH, "--images-before", (dir / "before.json").string(),
                "--images-after", (dir / "after.json").string(), "--write-fails-after", "2:5"},
               {PELVARO_USBEMU_PROBE, "write-max-power", "FTB3M9QZ", "500"}));
    // The probe returns 1 when libftdi reports the failed write, and the runner passes that on.
    // The images afterwards are still reported.
    EXPECT_EQ(writer.Finish(), 1);
    const std::vector<std::string> before = Images(dir / "before.json");
    const std::vector<std::string> after = Images(dir / "after.json");
    ExpectOnlyTheThirdsPowerWritten(before, after);
    // Five words are bytes 0x00 to 0x09, so everything from byte 0x0A on, the checksum included,
    // must be as before.
    EXPECT_EQ(after[2].substr(2 * 0x0A), before[2].substr(2 * 0x0A));
}

TEST_F(UsbemuRunner, EndsWithTheCommandsExitCode) {
    RunningProgram failing(Runner({"--bench", PELVARO_DEMO_BENCH}, {"/bin/sh", "-c", "exit 7"}));
    EXPECT_EQ(failing.Finish(), 7);
}

TEST_F(UsbemuRunner, TheControlFifoPullsConvertersOutAndPlugsThemInAgain) {
    const fs::path fifo = dir / "control";
    // The FIFO is made before the runner starts, so the path it is given already exists.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunningProgram runner(Runner({"--bench", PELVARO_DEMO_BENCH, "--control", fifo.string()},
                                 {PELVARO_USBEMU_PROBE, "wait-counts", "6", "4", "6"}));
    // The probe must have seen all six before two are pulled out, or it would wait for a six that
    // is already gone.
    ASSERT_TRUE(runner.WaitForOutput("count 6\n"));
    {
        // Opening a FIFO for writing waits until a reader has it open. The block closes this
        // writer at its end, so the second one also checks that the runner keeps listening after a
        // writer has gone.
        std::ofstream control(fifo);
        // Six less two is four; a five seen in between matches no count the probe waits for and is
        // passed over.
        control << "unplug 0\nunplug 5\n" << std::flush;
    }
    ASSERT_TRUE(runner.WaitForOutput("count 4\n"));
    {
        std::ofstream control(fifo);
        control << "plug 5\nplug 0\n" << std::flush;
    }
    EXPECT_EQ(runner.Finish(), 0);
    EXPECT_EQ(runner.Output(), "count 6\ncount 4\ncount 6\n");
}

TEST_F(UsbemuRunner, AConvertersTerminalLeadsToTheLinkDirectorysPort) {
    // The temporary stream closes at the end of this statement, so the bench file is complete
    // before the runner starts.
    std::ofstream(dir / "bench.json")
        << R"({"converters":[{"serialNumber":"FT4X7Q2A","description":"USB Serial Port","comPort":3}]})";
    // The test keeps the master side of a pseudo-terminal and hears there what is written to the
    // other side. That side can be opened only after grantpt and unlockpt.
    const posix::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master.IsOpen());
    ASSERT_EQ(grantpt(master.Get()), 0);
    ASSERT_EQ(unlockpt(master.Get()), 0);
    std::array<char, 128> terminal{};
    ASSERT_EQ(ptsname_r(master.Get(), terminal.data(), terminal.size()), 0);
    fs::create_directories(dir / "links");
    // comPort 3 ties the names together: the probe opens /dev/ttyUSB3, and the runner must lead it
    // through the link com3 to the pseudo-terminal.
    fs::create_symlink(terminal.data(), dir / "links" / "com3");

    RunningProgram runner(
        Runner({"--bench", (dir / "bench.json").string(), "--link-dir", (dir / "links").string()},
               {PELVARO_USBEMU_PROBE, "send", "/dev/ttyUSB3", "hello"}));
    ASSERT_EQ(runner.Finish(), 0);
    std::array<char, 16> heard{};
    ASSERT_EQ(read(master.Get(), heard.data(), heard.size()), 5);
    EXPECT_EQ(std::string(heard.data(), 5), "hello");
}

TEST_F(UsbemuRunner, BadOptionsEndWithCodeTwo) {
    // The missing bench file and the cut "6:1" are well-formed options; they fail only against the
    // bench, whose six converters have indices 0 to 5. The command "true" would end with 0, so a 2
    // comes from the runner itself.
    const std::vector<std::vector<std::string>> badCalls = {
        {PELVARO_USBEMU_PROGRAM, "--bench"},
        {PELVARO_USBEMU_PROGRAM, "--bench", PELVARO_DEMO_BENCH, "--"},
        {PELVARO_USBEMU_PROGRAM, "--frobnicate", "--", "true"},
        {PELVARO_USBEMU_PROGRAM, "--bench", (dir / "missing.json").string(), "--", "true"},
        {PELVARO_USBEMU_PROGRAM, "--bench", PELVARO_DEMO_BENCH, "--write-fails-after", "6:1", "--",
         "true"},
    };
    for (const std::vector<std::string>& call : badCalls) {
        RunningProgram runner(call);
        EXPECT_EQ(runner.Finish(), 2) << call.back();
    }
}

}  // namespace

#include "DevsimProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

std::string DevsimProcess::MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelvaro-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

DevsimProcess::DevsimProcess(const std::string& benchJson) : m_folder(MakeFolder()) {
    std::ofstream(m_folder + "/bench.json") << benchJson;
    Start(DEVSIM_PATH,
          {"--bench", "{}/bench.json", "--links", "{}", "--transcript", "{}/transcript.jsonl"});
}

DevsimProcess::DevsimProcess(const std::string& program, std::vector<std::string> arguments)
    : m_folder(MakeFolder()) {
    Start(program, std::move(arguments));
}

void DevsimProcess::Start(const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    arguments.push_back("--ready-file");
    arguments.push_back("{}/ready");
    for (std::string& argument : arguments) {
        for (std::size_t at = argument.find("{}"); at != std::string::npos;
             at = argument.find("{}", at + m_folder.size())) {
            argument.replace(at, 2, m_folder);
        }
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its progress lines are not needed (the ready file tells the same); errors still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed =
        posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw std::runtime_error("cannot start " + program);
    }
}

DevsimProcess::~DevsimProcess() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

bool DevsimProcess::WaitUntilReady(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(m_folder + "/ready")) return true;
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // exited before it was ready
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling interval only
    }
    return false;
}

int DevsimProcess::Stop() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> DevsimProcess::Transcript() const {
    std::ifstream file(m_folder + "/transcript.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> DevsimProcess::Frames(int comPort, const std::string& event) const {
    std::vector<std::string> frames;
    for (const std::string& line : Transcript()) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || entry.value("port", -1) != comPort ||
            entry.value("event", "") != event) {
            continue;
        }
        frames.push_back(entry.value("bytes", ""));
    }
    return frames;
}

namespace {

// The farewell frame as the transcript writes bytes: 01 00 "Ende", padded to 22 bytes.
const std::string kFarewellHex =
    "01 00 45 6e 64 65 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// Farewell frames in one entry's bytes, at byte boundaries ("xx " is three characters).
int FarewellsIn(const std::string& bytes) {
    int count = 0;
    for (std::size_t at = bytes.find(kFarewellHex); at != std::string::npos;
         at = bytes.find(kFarewellHex, at + 1)) {
        if (at % 3 != 0) continue;
        ++count;
        at += kFarewellHex.size() - 1;
    }
    return count;
}

}  // namespace

int DevsimProcess::FarewellCount(int comPort) const {
    int count = 0;
    for (const std::string& line : Transcript()) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded() && entry.value("port", -1) == comPort &&
            entry.value("farewell", false)) {
            // Under load the simulator may read two sessions' bytes at once: every farewell in
            // them counts.
            count += FarewellsIn(entry.value("bytes", ""));
        }
    }
    return count;
}

double DevsimProcess::CpuMs() const {
    if (m_pid <= 0) return -1.0;
    // schedstat counts nanoseconds on the CPU; stat only whole clock ticks (10 ms), too coarse
    // for a short run, so it is the fallback.
    std::ifstream schedstat("/proc/" + std::to_string(m_pid) + "/schedstat");
    unsigned long long onCpuNs = 0;
    if (schedstat >> onCpuNs) return static_cast<double>(onCpuNs) / 1e6;

    std::ifstream statFile("/proc/" + std::to_string(m_pid) + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat)) return -1.0;
    // Fields after the command name, which is in parentheses and may hold spaces.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long userTicks = 0;
    unsigned long long systemTicks = 0;
    // utime and stime are fields 14 and 15 of the line, the 12th and 13th after the name.
    for (int number = 3; number < 14; ++number) fields >> field;
    if (!(fields >> userTicks >> systemTicks)) return -1.0;
    return static_cast<double>(userTicks + systemTicks) * 1000.0 /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

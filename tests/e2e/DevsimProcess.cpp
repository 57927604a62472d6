#include "DevsimProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

DevsimProcess::DevsimProcess(const std::string& benchJson) {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelvaro-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_Folder = pattern;

    std::ofstream(m_Folder + "/bench.json") << benchJson;
    std::vector<std::string> arguments{
        DEVSIM_PATH,        "--bench",      m_Folder + "/bench.json",       "--links",
        m_Folder,           "--transcript", m_Folder + "/transcript.jsonl", "--ready-file",
        m_Folder + "/ready"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its progress lines are not needed (the ready file tells the same); errors still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawn(&m_Pid, DEVSIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " DEVSIM_PATH);
}

DevsimProcess::~DevsimProcess() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

bool DevsimProcess::WaitUntilReady(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(m_Folder + "/ready")) return true;
        int status = 0;
        if (m_Pid > 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            m_Pid = -1;  // exited before it was ready
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling interval only
    }
    return false;
}

int DevsimProcess::Stop() {
    if (m_Pid <= 0) return -1;
    kill(m_Pid, SIGTERM);
    int status = 0;
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> DevsimProcess::Transcript() const {
    std::ifstream file(m_Folder + "/transcript.jsonl");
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

int DevsimProcess::FarewellCount(int comPort) const {
    int count = 0;
    for (const std::string& line : Transcript()) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded() && entry.value("port", -1) == comPort &&
            entry.value("farewell", false)) {
            ++count;
        }
    }
    return count;
}

#pragma once
// Runs the device simulator as a process of its own (for a test or the benchmark): a private
// folder for its links and transcript, started on construction, stopped (and the folder removed)
// on destruction.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class DevsimProcess {
public:
    // Serves the devices of a bench file (JSON text); COM port n is linked as <folder>/comn.
    explicit DevsimProcess(const std::string& benchJson);
    // Runs `program` with `arguments`; "{}" in them stands for the private folder. The ready file
    // is added.
    DevsimProcess(const std::string& program, std::vector<std::string> arguments);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // Waits for the simulator to report that every link exists.
    bool WaitUntilReady(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Stops the simulator and returns its exit status (-1 when it did not exit normally).
    int Stop();
    const std::string& Folder() const { return m_folder; }
    // Transcript entries, one JSON object a line.
    std::vector<std::string> Transcript() const;
    // Hex byte strings ("01 00 45 ...") the device on a COM port received or sent.
    std::vector<std::string> Frames(int comPort, const std::string& event) const;
    // Farewell frames the device on a COM port received, at any line speed; an entry that holds
    // more than one (bytes of two sessions read at once) counts each.
    int FarewellCount(int comPort) const;
    // CPU time the simulator has used so far, in milliseconds; negative when unknown.
    double CpuMs() const;

private:
    static std::string MakeFolder();
    void Start(const std::string& program, std::vector<std::string> arguments);

    std::string m_folder;
    pid_t m_pid = -1;
};

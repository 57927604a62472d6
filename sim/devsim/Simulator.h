#pragma once
// The simulator: one pseudo-terminal and one device for every port, a link to each terminal
// where the program will look for its COM port (folders made when missing), and one loop that
// serves them all.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Bench.h"
#include "Device.h"
#include "Terminal.h"
#include "UniqueFd.h"

namespace devsim {

using posix::UniqueFd;

struct SimulatorOptions {
    Micros gap = 50 * kMillisecond;  // quiet time that ends a partial frame
};

class Simulator {
public:
    Simulator(std::vector<SimulatedPort> ports, SimulatorOptions options, EventLog& log);
    ~Simulator();  // removes the links it made (when they still lead to its terminals)
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the terminals and the links. False with error set on failure (two ports with the
    // same COM number or link, a terminal or link that cannot be made).
    bool Start(std::string& error);
    // Serves the devices until Stop; then writes out what the devices still hold.
    void Run();
    // Ends Run from any thread or from a signal handler.
    void Stop();
    // The descriptor that Stop writes to, for a signal handler.
    int StopDescriptor() const { return m_stopWriter.Get(); }

    // Link of COMn, empty for none.
    std::string LinkPath(int comPort) const;
    // Path of the terminal of COMn, empty for none.
    std::string TerminalPath(int comPort) const;

private:
    struct Port {
        SimulatedPort config;
        PseudoTerminal terminal;
        std::unique_ptr<Device> device;
        std::string link;
        int watch = -1;
        Bytes unwritten;  // rest of a transmission the terminal did not take at once
        std::string unwrittenFrame;
        // Bytes read at a close that the program wrote after its next open (see
        // HandleWatchEvents); they go to the device once that open is handled.
        Bytes nextSession;
        // Opens of the terminal seen and not yet closed. The program writes only after its open,
        // but the open's notice can come in after the bytes are readable; bytes are read only
        // once it is in, so they never land before their open in the transcript.
        int openSessions = 0;
    };

    Micros Now() const;
    void ReadPort(Port& port, Micros now);
    // Reads what the closed session left; with `reopened`, bytes after its farewell frame are
    // kept for the next session.
    void ReadClosingSession(Port& port, Micros now, bool reopened);
    void HandleWatchEvents(Micros now);
    void Transmit(Port& port, Micros now);
    void WriteBytes(Port& port, Micros now, const Bytes& bytes, const std::string& frame);

    std::vector<std::unique_ptr<Port>> m_ports;
    SimulatorOptions m_options;
    EventLog& m_log;
    std::chrono::steady_clock::time_point m_start;
    UniqueFd m_stopReader;
    UniqueFd m_stopWriter;
    UniqueFd m_watch;
};

}  // namespace devsim

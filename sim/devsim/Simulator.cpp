/*
 * Runs the simulated devices behind pseudo-terminals in a single poll loop. Start creates the stop
 * pipe, the inotify watch, the terminals and their links, and must succeed before Run. Each round
 * of Run handles opens and closes, then reads what the program wrote, then lets the devices act
 * and writes their due output. Inotify tells when a port is opened or closed, and the count of
 * open sessions it yields decides whether a port is read. Bytes that belong to a following
 * session, or that a terminal did not take, are held in the port until their turn.
 */
#include "Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

namespace devsim {

Simulator::Simulator(std::vector<SimulatedPort> ports, SimulatorOptions options, EventLog& log)
    : m_options(std::move(options)), m_log(log), m_start(std::chrono::steady_clock::now()) {
    for (SimulatedPort& config : ports) {
        auto port = std::make_unique<Port>();
        port->config = std::move(config);
        m_ports.push_back(std::move(port));
    }
}

Simulator::~Simulator() {
    for (const auto& port : m_ports) {
        if (port->link.empty() || port->terminal.SlavePath().empty()) continue;
        std::error_code failure;
        // The link goes only if it still points to this terminal; another run may have put its own
        // in the same place. A link that cannot be read yields an empty path and is left alone.
        if (std::filesystem::read_symlink(port->link, failure) == port->terminal.SlavePath())
            std::filesystem::remove(port->link, failure);
    }
}

Micros Simulator::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 m_start)
        .count();
}

std::string Simulator::LinkPath(int comPort) const {
    for (const auto& port : m_ports)
        if (port->config.comPort == comPort) return port->config.link;
    return {};
}

std::string Simulator::TerminalPath(int comPort) const {
    for (const auto& port : m_ports)
        if (port->config.comPort == comPort) return port->terminal.SlavePath();
    return {};
}

bool Simulator::Start(std::string& error) {
    int stopPipe[2] = {-1, -1};
    // Both ends are non-blocking, so Stop cannot hang on a full pipe.
    if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    m_stopReader.Reset(stopPipe[0]);
    m_stopWriter.Reset(stopPipe[1]);
    m_watch.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_watch.IsOpen()) {
        error = std::string("cannot watch the terminals: ") + std::strerror(errno);
        return false;
    }
    // Duplicates are looked for across all ports before the first link or folder is touched.
    std::set<int> numbers;
    std::set<std::string> links;
    for (const auto& port : m_ports) {
        if (!numbers.insert(port->config.comPort).second ||
            !links.insert(port->config.link).second) {
            error = "COM" + std::to_string(port->config.comPort) + " (" + port->config.link +
                    ") is given twice";
            return false;
        }
    }
    std::error_code failure;
    const Micros now = Now();
    for (const auto& port : m_ports) {
        const int comPort = port->config.comPort;
        const std::string& link = port->config.link;
        Entry entry = MakeEntry(now, comPort, "port");
        entry["kind"] = KindName(port->config.device.kind);
        entry["converter"] = port->config.converter;
        entry["link"] = link;
        const std::filesystem::path folder = std::filesystem::path(link).parent_path();
        // A bare file name has an empty parent path, and there is no folder to create.
        if (!folder.empty()) std::filesystem::create_directories(folder, failure);
        if (failure) {
            error = "cannot create " + folder.string() + ": " + failure.message();
            return false;
        }
        if (port->config.device.kind == DeviceKind::Absent) {
            // Nothing to open: a link left from an earlier run must not stand in for the port.
            std::filesystem::remove(link, failure);
            m_log.Write(entry);
            continue;
        }
        if (!port->terminal.Open(error)) return false;
        port->device = MakeDevice(comPort, port->config.device, m_log, m_options.gap);
        // The watch is set before the link appears, so an open through the new link cannot be
        // missed.
        port->watch = inotify_add_watch(m_watch.Get(), port->terminal.SlavePath().c_str(),
                                        IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
        if (port->watch < 0) {
            error = "cannot watch " + port->terminal.SlavePath() + ": " + std::strerror(errno);
            return false;
        }
        // Replace whatever stands at the link's place in one step.
        const std::string temporary = link + ".devsim-" + std::to_string(getpid());
        // create_symlink fails on a name that exists, so a leftover with the same process number
        // is removed first.
        std::filesystem::remove(temporary, failure);
        std::filesystem::create_symlink(port->terminal.SlavePath(), temporary, failure);
        if (!failure) std::filesystem::rename(temporary, link, failure);
        if (failure) {
            error = "cannot link " + link + ": " + failure.message();
            return false;
        }
        // Set only once the link stands, since the destructor removes links by this field. After a
        // failed Start it still clears those already made.
        port->link = link;
        entry["terminal"] = port->terminal.SlavePath();
        m_log.Write(entry);
    }
    return true;
}

// The byte is never read back, so the pipe stays readable: a Stop between Start and Run ends Run
// in its first round.
void Simulator::Stop() {
    if (m_stopWriter.IsOpen()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_stopWriter.Get(), &byte, 1);
    }
}

void Simulator::ReadPort(Port& port, Micros now) {
    if (port.openSessions == 0) return;  // the open's notice comes first (see Port)
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = read(port.terminal.Master(), buffer, sizeof buffer);
        if (count <= 0) return;  // EAGAIN: nothing more for now
        LineSettings line;
        // Fetched again for each chunk, because the program can change the speed between writes.
        ReadLineSettings(port.terminal.Master(), line);
        port.device->Receive(now, line, buffer, static_cast<std::size_t>(count));
    }
}

// Drains the terminal at a close and splits the bytes between the closing session and the next.
// With 22 bytes, the 22-byte farewell and 10 more bytes pending, a reopened port gives 44 to this
// session and keeps 10. Without a later open, or without a farewell, all of them belong to the
// closing session.
void Simulator::ReadClosingSession(Port& port, Micros now, bool reopened) {
    Bytes pending;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = read(port.terminal.Master(), buffer, sizeof buffer);
        if (count <= 0) break;  // EAGAIN: nothing more for now
        pending.insert(pending.end(), buffer, buffer + count);
    }
    if (pending.empty()) return;
    std::size_t sessionEnd = pending.size();
    if (reopened) {
        // The program ends a session with the farewell and may open the port again at once;
        // what follows the farewell was written after that open.
        const Bytes& farewell = FarewellFrame();
        const auto found =
            std::search(pending.begin(), pending.end(), farewell.begin(), farewell.end());
        if (found != pending.end()) {
            sessionEnd = static_cast<std::size_t>(found - pending.begin()) + farewell.size();
        }
    }
    // Kept until the next open is handled, so the device sees the close and the open before these
    // bytes.
    port.nextSession.assign(pending.begin() + static_cast<long>(sessionEnd), pending.end());
    LineSettings line;
    ReadLineSettings(port.terminal.Master(), line);
    port.device->Receive(now, line, pending.data(), sessionEnd);
}

void Simulator::HandleWatchEvents(Micros now) {
    // The whole batch first: whether a close is followed by a new open decides where the bytes
    // read at the close belong.
    struct WatchEvent {
        int watch;
        std::uint32_t mask;
    };
    std::vector<WatchEvent> events;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = read(m_watch.Get(), buffer, sizeof buffer);
        if (count <= 0) break;
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in size: len counts the name bytes that follow the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            events.push_back({event->wd, event->mask});
        }
    }
    for (std::size_t index = 0; index < events.size(); ++index) {
        const WatchEvent& event = events[index];
        for (const auto& port : m_ports) {
            if (port->watch != event.watch || !port->device) continue;
            // An open comes before anything the program writes; what it wrote before a close
            // belongs before the close.
            if (event.mask & IN_OPEN) {
                ++port->openSessions;
                port->device->PortOpened(now);
                // Bytes set aside at the previous close are delivered after PortOpened and ahead
                // of anything ReadPort finds.
                if (!port->nextSession.empty()) {
                    LineSettings line;
                    ReadLineSettings(port->terminal.Master(), line);
                    const Bytes carried = std::move(port->nextSession);
                    port->nextSession.clear();
                    port->device->Receive(now, line, carried.data(), carried.size());
                }
            }
            if (event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                // Only events after this one count, and only for the same terminal: a close
                // followed by an open in one batch means reopened.
                const bool reopened =
                    std::any_of(events.begin() + static_cast<long>(index) + 1, events.end(),
                                [&](const WatchEvent& later) {
                                    return later.watch == event.watch && (later.mask & IN_OPEN);
                                });
                ReadClosingSession(*port, now, reopened);
                port->device->PortClosed(now);
                // Held at zero for a close whose open was not counted, since ReadPort takes zero
                // to mean closed.
                if (port->openSessions > 0) --port->openSessions;
            }
        }
    }
}

void Simulator::WriteBytes(Port& port, Micros now, const Bytes& bytes, const std::string& frame) {
    // The line as the bytes go out: read before writing, since the program may change it as
    // soon as it has them.
    LineSettings line;
    ReadLineSettings(port.terminal.Master(), line);
    // The terminal may take only part. If 10 of 22 bytes go out, the transcript shows those 10 and
    // the other 12 stay in unwritten; a failed write counts as none and keeps them all.
    const ssize_t count = write(port.terminal.Master(), bytes.data(), bytes.size());
    const std::size_t written = count > 0 ? static_cast<std::size_t>(count) : 0;
    if (written > 0) {
        Entry entry = MakeEntry(now, port.config.comPort, "tx");
        entry["frame"] = frame;
        entry["bytes"] = Hex(bytes.data(), written);
        entry["baud"] = line.baud;
        m_log.Write(entry);
    }
    port.unwritten.assign(bytes.begin() + static_cast<long>(written), bytes.end());
    port.unwrittenFrame = frame;
}

void Simulator::Transmit(Port& port, Micros now) {
    if (!port.unwritten.empty()) {
        // A copy is needed because WriteBytes assigns to port.unwritten while still reading from
        // its argument.
        const Bytes rest = port.unwritten;
        WriteBytes(port, now, rest, port.unwrittenFrame);
        // Output that has come due stays in the device's queue until the older bytes are out.
        if (!port.unwritten.empty()) return;
    }
    for (const Transmission& transmission : port.device->TakeDue(now)) {
        // TakeDue has already removed these from the queue, so they are appended behind the rest;
        // writing them now would put them ahead of older bytes.
        if (!port.unwritten.empty()) {
            port.unwritten.insert(port.unwritten.end(), transmission.bytes.begin(),
                                  transmission.bytes.end());
            continue;
        }
        WriteBytes(port, now, transmission.bytes, transmission.frame);
    }
}

void Simulator::Run() {
    m_log.Write(MakeEntry(Now(), 0, "ready"));
    std::vector<pollfd> fds;
    for (;;) {
        Micros now = Now();
        std::optional<Micros> next;
        for (const auto& port : m_ports) {
            if (!port->device) continue;
            // Poll waits only for input, so a port with unwritten bytes is tried again after 5 ms.
            const std::optional<Micros> at =
                port->unwritten.empty() ? port->device->NextDeadline() : now + 5 * kMillisecond;
            if (at && (!next || *at < *next)) next = at;
        }
        int timeout = -1;
        // Rounded up to whole milliseconds: 1500 µs gives 2. Rounding down would wake the loop
        // early and let it spin with a timeout of 0. A deadline already past is clamped to 0; with
        // no deadline, -1 waits without limit.
        if (next)
            timeout = static_cast<int>(std::clamp<Micros>((*next - now + 999) / 1000, 0, INT_MAX));

        fds.clear();
        fds.push_back({m_stopReader.Get(), POLLIN, 0});
        fds.push_back({m_watch.Get(), POLLIN, 0});
        for (const auto& port : m_ports)
            if (port->device) fds.push_back({port->terminal.Master(), POLLIN, 0});
        // An interrupted wait goes on as a normal round; another error leaves the loop but still
        // reaches the closing entries below.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

        // Taken again because the wait may have been long.
        now = Now();
        // Even when stopping: what the program wrote and closed before the stop belongs in the
        // transcript.
        HandleWatchEvents(now);
        // Opens have been counted by now, so a newly opened port is read in this same round. Every
        // port is tried, whatever poll reported for it.
        for (const auto& port : m_ports)
            if (port->device) ReadPort(*port, now);
        if (fds[0].revents & POLLIN) break;
        for (const auto& port : m_ports) {
            if (!port->device) continue;
            // Tick goes first, so output it schedules for now can leave in the same round.
            port->device->Tick(now);
            Transmit(*port, now);
        }
    }
    const Micros now = Now();
    // Whatever the devices still hold back is written out before the "stop" entry, which stays
    // last.
    for (const auto& port : m_ports)
        if (port->device) port->device->Finish(now);
    m_log.Write(MakeEntry(now, 0, "stop"));
}

}  // namespace devsim

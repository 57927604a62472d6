/*
 * Parses control lines and feeds them from a FIFO to a callback. The reader's thread waits on the
 * FIFO and on a stop pipe at once; the destructor writes to that pipe and joins the thread. The
 * callback runs on the reader's thread, so it must not destroy the reader, which would make the
 * thread join itself.
 */
#include "ControlCommands.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Longer lines are nonsense; they are cut so the buffer stays small.
constexpr std::size_t kLongestLine = 256;

}  // namespace

std::optional<ControlCommand> ParseControlCommand(std::string_view line) {
    const std::string_view text = Trimmed(line);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view verb = text.substr(0, space);
    const std::string_view number = Trimmed(text.substr(space + 1));
    ControlCommand command;
    if (verb == "plug")
        command.action = ControlCommand::Action::Plug;
    else if (verb == "unplug")
        command.action = ControlCommand::Action::Unplug;
    else
        return std::nullopt;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), command.converter);
    // The whole rest must be one number that fits: "plug 3 4", "plug -1" and an overflowing index
    // are all rejected.
    if (error != std::errc() || end != number.data() + number.size() || number.empty())
        return std::nullopt;
    return command;
}

ControlFifoReader::ControlFifoReader(const std::string& path,
                                     std::function<void(const std::string&)> onLine)
    : m_onLine(std::move(onLine)) {
    // Made when missing; anything else than a FIFO would read as an endless end of file.
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), path);
    // On Linux, opening with O_RDWR does not wait for a writer, and because a write end stays open
    // here, reads see no end of file when the last writer leaves. O_CLOEXEC keeps the FIFO out of
    // started programs.
    m_fifo.Reset(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!m_fifo.IsOpen() || fstat(m_fifo.Get(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), path);
    if (!S_ISFIFO(status.st_mode)) throw std::runtime_error(path + " is no FIFO");
    std::array<int, 2> stop{};
    if (pipe2(stop.data(), O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    m_stopRead.Reset(stop[0]);
    m_stopWrite.Reset(stop[1]);
    // Started last, because Run uses the descriptors and the callback at once, and a throw after
    // this point would destroy a joinable thread.
    m_thread = std::thread([this] { Run(); });
}

ControlFifoReader::~ControlFifoReader() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_stopWrite.Get(), &byte, 1);
    m_thread.join();
}

void ControlFifoReader::Run() {
    std::string pending;
    std::array<char, 512> buffer{};
    for (;;) {
        std::array<pollfd, 2> watched = {
            {{m_fifo.Get(), POLLIN, 0}, {m_stopRead.Get(), POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Stopping takes precedence: lines still unread in the FIFO are dropped.
        if (watched[1].revents != 0) return;
        const ssize_t count = read(m_fifo.Get(), buffer.data(), buffer.size());
        // The descriptor is non-blocking, so a read that finds nothing just goes back to waiting.
        if (count <= 0) continue;
        pending.append(buffer.data(), static_cast<std::size_t>(count));
        // One read may bring several lines or part of one; an unfinished rest stays in `pending`
        // for the next read.
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            m_onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kLongestLine) pending.clear();
    }
}

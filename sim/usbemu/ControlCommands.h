#pragma once
// The commands pelvaro-usbemu takes on its control FIFO while the command runs, one a line:
// "unplug N" and "plug N", N a converter's index in the bench file.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "UniqueFd.h"

struct ControlCommand {
    enum class Action { Plug, Unplug };
    Action action = Action::Plug;
    std::size_t converter = 0;

    bool operator==(const ControlCommand&) const = default;
};

// Nothing for a line that is no command (surrounding blanks are allowed).
std::optional<ControlCommand> ParseControlCommand(std::string_view line);

// Reads the FIFO on a thread of its own until destroyed and hands every line to `onLine`.
// The FIFO is held open for writing too, so writers may come and go.
class ControlFifoReader {
public:
    // Makes the FIFO when it is missing. Throws when it cannot be opened or is no FIFO.
    ControlFifoReader(const std::string& path, std::function<void(const std::string&)> onLine);
    ~ControlFifoReader();
    ControlFifoReader(const ControlFifoReader&) = delete;
    ControlFifoReader& operator=(const ControlFifoReader&) = delete;

private:
    void Run();

    posix::UniqueFd m_fifo;
    posix::UniqueFd m_stopRead;
    posix::UniqueFd m_stopWrite;
    std::function<void(const std::string&)> m_onLine;
    std::thread m_thread;
};

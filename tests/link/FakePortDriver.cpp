#include "FakePortDriver.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

std::optional<std::uint32_t> FakePort::Fails(FakeEvent::Kind kind) {
    // Counts from 0 for each kind and counts successful calls too. A failure set for SetLine with
    // occurrence 1 lets the first SetLine pass and hits the second.
    const int occurrence = m_callsSoFar[kind]++;
    for (const CallFailure& failure : failing)
        if (failure.kind == kind && failure.occurrence == occurrence) return failure.systemError;
    return std::nullopt;
}

FakePort& FakePortDriver::AddPort(std::uint32_t number) {
    FakePort& port = m_ports[number];
    port.name = L"\\\\.\\COM" + std::to_wstring(number);
    // A distinctive earlier setting, so putting it back can be seen.
    port.line.baudRate = 4800;
    port.line.byteSize = 7;
    port.line.parity = Parity::Even;
    port.line.stopBits = StopBits::Two;
    port.line.platform.fill(0x5C);
    return port;
}

FakePort& FakePortDriver::Port(std::uint32_t number) {
    // Throws std::out_of_range for a number that was not added, where operator[] would quietly
    // create a port.
    return m_ports.at(number);
}

PortHandle FakePortDriver::OpenDirectly(const std::wstring& deviceName) {
    PortHandle port = nullptr;
    // The status can be dropped because Open sets the handle to null before it tries anything.
    static_cast<void>(Open(deviceName, port));
    return port;
}

std::vector<std::uint32_t> FakePortDriver::Sleeps() const {
    std::vector<std::uint32_t> sleeps;
    for (const FakeEvent& e : events)
        if (e.kind == FakeEvent::Kind::Sleep) sleeps.push_back(e.amount);
    return sleeps;
}

std::vector<std::wstring> FakePortDriver::OpenAttempts() const {
    return m_openAttempts;
}

std::size_t FakePortDriver::Count(FakeEvent::Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [kind](const FakeEvent& e) { return e.kind == kind; }));
}

FakeEvent& FakePortDriver::Record(FakeEvent::Kind kind, const std::wstring& port) {
    FakeEvent event;
    event.kind = kind;
    event.port = port;
    event.lockDepth = lockDepth();
    events.push_back(event);
    // The reference points into a vector and holds only until the next event is recorded, so
    // callers must finish filling it in before then.
    return events.back();
}

FakePort& FakePortDriver::Of(PortHandle port) {
    FakePort* fake = static_cast<FakePort*>(port);
    // Closed ports stay in the map, so a handle used after Close is still readable here and is
    // reported as misuse by the caller, not as a port error.
    if (fake == nullptr || !fake->open) throw std::logic_error("call on a port that is not open");
    return *fake;
}

PortStatus FakePortDriver::Open(const std::wstring& deviceName, PortHandle& handle) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    m_openAttempts.push_back(deviceName);
    handle = nullptr;
    std::uint32_t error = kFakeFileNotFound;
    PortFault fault = PortFault::Other;
    for (auto& [number, port] : m_ports) {
        if (port.name != deviceName) continue;
        if (port.refusesOpen || port.open) {
            error = port.refusesOpen ? port.openError : kFakeAccessDenied;
            if (port.refusesOpen) fault = port.openFault;
            break;
        }
        port.open = true;
        Record(FakeEvent::Kind::Open, deviceName);
        handle = &port;
        return PortStatus::Success();
    }
    Record(FakeEvent::Kind::OpenFailed, deviceName).ok = false;
    return PortStatus::Failure(error, fault);
}

PortStatus FakePortDriver::Scripted(FakePort& port, FakeEvent& event) {
    // Only reports the result and marks the event. The settings calls copy values after a success,
    // so a scripted failure leaves both the port and the caller's variable as they were.
    if (const std::optional<std::uint32_t> error = port.Fails(event.kind)) {
        event.ok = false;
        return PortStatus::Failure(*error);
    }
    return PortStatus::Success();
}

PortStatus FakePortDriver::GetTimeouts(PortHandle handle, PortTimeouts& timeouts) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    const PortStatus status = Scripted(port, Record(FakeEvent::Kind::GetTimeouts, port.name));
    if (status.Ok()) timeouts = port.timeouts;
    return status;
}

PortStatus FakePortDriver::SetTimeouts(PortHandle handle, const PortTimeouts& timeouts) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::SetTimeouts, port.name);
    event.timeouts = timeouts;
    const PortStatus status = Scripted(port, event);
    if (status.Ok()) port.timeouts = timeouts;
    return status;
}

PortStatus FakePortDriver::GetLineSettings(PortHandle handle, LineSettings& settings) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    const PortStatus status = Scripted(port, Record(FakeEvent::Kind::GetLine, port.name));
    if (status.Ok()) settings = port.line;
    return status;
}

PortStatus FakePortDriver::SetLineSettings(PortHandle handle, const LineSettings& settings) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::SetLine, port.name);
    event.line = settings;
    const PortStatus status = Scripted(port, event);
    if (status.Ok()) port.line = settings;
    return status;
}

PortStatus FakePortDriver::Read(PortHandle handle, std::uint8_t* buffer, std::uint32_t size,
                                std::uint32_t& bytesRead) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::Read, port.name);
    event.amount = size;
    bytesRead = 0;
    if (port.reads.empty()) return PortStatus::Success();
    FakePort::ReadStep& step = port.reads.front();
    if (step.kind == FakePort::ReadStep::Kind::Fail) {
        // The step is a reference into the queue, so its error is copied out before the pop
        // destroys it.
        const std::uint32_t error = step.systemError;
        port.reads.pop_front();
        event.ok = false;
        return PortStatus::Failure(error);
    }
    if (step.kind == FakePort::ReadStep::Kind::Empty) {
        port.reads.pop_front();
        return PortStatus::Success();
    }
    // A chunk of 7 bytes read with size 2 gives 2 and keeps 5; a following read of size 5 takes
    // those and removes the step. A read does not run on into the next chunk, even when its buffer
    // has room.
    const std::size_t take = std::min<std::size_t>(size, step.bytes.size());
    std::copy_n(step.bytes.begin(), take, buffer);
    event.bytes.assign(step.bytes.begin(), step.bytes.begin() + static_cast<long>(take));
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<long>(take));
    if (step.bytes.empty()) port.reads.pop_front();
    bytesRead = static_cast<std::uint32_t>(take);
    return PortStatus::Success();
}

PortStatus FakePortDriver::Write(PortHandle handle, const std::uint8_t* bytes, std::uint32_t size,
                                 std::uint32_t& bytesWritten) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::Write, port.name);
    event.amount = size;
    FakePort::WriteStep step{FakePort::WriteStep::Kind::All};
    if (!port.writes.empty()) {
        step = port.writes.front();
        port.writes.pop_front();
    }
    bytesWritten = 0;
    if (step.kind == FakePort::WriteStep::Kind::Fail) {
        event.ok = false;
        return PortStatus::Failure(step.systemError);
    }
    // The smaller value keeps a Partial step from reading past the caller's buffer: amount 1 of a
    // 4-byte write takes 1, and amount 9 would take 4.
    const std::uint32_t take =
        step.kind == FakePort::WriteStep::Kind::All ? size : std::min(size, step.amount);
    const Bytes taken(bytes, bytes + take);
    event.bytes = taken;
    port.written.insert(port.written.end(), taken.begin(), taken.end());
    bytesWritten = take;
    // Runs with the lock still held, which the recursive mutex allows if the hook calls the driver
    // on this thread. It comes last because such a call may grow the event list and leave the
    // event reference dangling.
    if (port.onWrite) port.onWrite(port, taken);
    return PortStatus::Success();
}

void FakePortDriver::Close(PortHandle handle) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    Record(FakeEvent::Kind::Close, port.name);
    // Only the open flag changes; settings and remaining script steps stay, so a test can check
    // them after the close or open the port again.
    port.open = false;
}

void FakePortDriver::Sleep(std::uint32_t milliseconds) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    Record(FakeEvent::Kind::Sleep, L"").amount = milliseconds;
    now += milliseconds;
    if (onSleep) onSleep(milliseconds);
}

std::wstring FakePortDriver::ErrorText(std::uint32_t systemError) const {
    switch (systemError) {
        case kFakeFileNotFound:
            return L"Das System kann die angegebene Datei nicht finden.";
        case kFakeAccessDenied:
            return L"Zugriff verweigert";
        case kFakeGenFailure:
            return L"Ein an das System angeschlossenes Ger\u00E4t funktioniert nicht.";
        default:
            return {};
    }
}

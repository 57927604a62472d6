#include "FakePortDriver.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

bool FakePort::Fails(FakeEvent::Kind kind) {
    const int occurrence = m_callsSoFar[kind]++;
    return std::any_of(failing.begin(), failing.end(), [&](const CallFailure& failure) {
        return failure.kind == kind && failure.occurrence == occurrence;
    });
}

FakePort& FakePortDriver::AddPort(std::uint32_t number) {
    FakePort& port = m_ports[number];
    port.name = L"\\\\.\\COM" + std::to_wstring(number);
    // A distinctive earlier setting, so putting it back can be seen.
    port.line.BaudRate = 4800;
    port.line.ByteSize = 7;
    port.line.Parity = 2;
    port.line.StopBits = 2;
    port.line.platform.fill(0x5C);
    return port;
}

FakePort& FakePortDriver::Port(std::uint32_t number) {
    return m_ports.at(number);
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
    return events.back();
}

FakePort& FakePortDriver::Of(PortHandle port) {
    FakePort* fake = static_cast<FakePort*>(port);
    if (fake == nullptr || !fake->open) throw std::logic_error("call on a port that is not open");
    return *fake;
}

PortHandle FakePortDriver::Open(const std::wstring& deviceName) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    m_openAttempts.push_back(deviceName);
    for (auto& [number, port] : m_ports) {
        if (port.name == deviceName && !port.refusesOpen && !port.open) {
            port.open = true;
            Record(FakeEvent::Kind::Open, deviceName);
            return &port;
        }
    }
    Record(FakeEvent::Kind::OpenFailed, deviceName).ok = false;
    return nullptr;
}

bool FakePortDriver::GetTimeouts(PortHandle handle, CommTimeouts& timeouts) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::GetTimeouts, port.name);
    if (port.Fails(event.kind)) {
        event.ok = false;
        return false;
    }
    timeouts = port.timeouts;
    return true;
}

bool FakePortDriver::SetTimeouts(PortHandle handle, const CommTimeouts& timeouts) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::SetTimeouts, port.name);
    event.timeouts = timeouts;
    if (port.Fails(event.kind)) {
        event.ok = false;
        return false;
    }
    port.timeouts = timeouts;
    return true;
}

bool FakePortDriver::GetLineSettings(PortHandle handle, LineSettings& settings) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::GetLine, port.name);
    if (port.Fails(event.kind)) {
        event.ok = false;
        return false;
    }
    settings = port.line;
    return true;
}

bool FakePortDriver::SetLineSettings(PortHandle handle, const LineSettings& settings) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::SetLine, port.name);
    event.line = settings;
    if (port.Fails(event.kind)) {
        event.ok = false;
        return false;
    }
    port.line = settings;
    return true;
}

bool FakePortDriver::Read(PortHandle handle, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t& bytesRead) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    FakeEvent& event = Record(FakeEvent::Kind::Read, port.name);
    event.amount = size;
    bytesRead = 0;
    if (port.reads.empty()) return true;
    FakePort::ReadStep& step = port.reads.front();
    if (step.kind == FakePort::ReadStep::Kind::Fail) {
        port.reads.pop_front();
        event.ok = false;
        return false;
    }
    if (step.kind == FakePort::ReadStep::Kind::Empty) {
        port.reads.pop_front();
        return true;
    }
    const std::size_t take = std::min<std::size_t>(size, step.bytes.size());
    std::copy_n(step.bytes.begin(), take, buffer);
    event.bytes.assign(step.bytes.begin(), step.bytes.begin() + static_cast<long>(take));
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<long>(take));
    if (step.bytes.empty()) port.reads.pop_front();
    bytesRead = static_cast<std::uint32_t>(take);
    return true;
}

bool FakePortDriver::Write(PortHandle handle, const std::uint8_t* bytes, std::uint32_t size,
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
        return false;
    }
    const std::uint32_t take =
        step.kind == FakePort::WriteStep::Kind::All ? size : std::min(size, step.amount);
    const Bytes taken(bytes, bytes + take);
    event.bytes = taken;
    port.written.insert(port.written.end(), taken.begin(), taken.end());
    bytesWritten = take;
    if (port.onWrite) port.onWrite(port, taken);
    return true;
}

void FakePortDriver::Close(PortHandle handle) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    FakePort& port = Of(handle);
    Record(FakeEvent::Kind::Close, port.name);
    port.open = false;
}

void FakePortDriver::Sleep(std::uint32_t milliseconds) {
    const std::lock_guard<std::recursive_mutex> hold(m_calls);
    Record(FakeEvent::Kind::Sleep, L"").amount = milliseconds;
    now += milliseconds;
    if (onSleep) onSleep(milliseconds);
}

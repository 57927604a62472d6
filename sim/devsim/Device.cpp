#include "Device.h"

#include <algorithm>
#include <cmath>

namespace devsim {

Entry MakeEntry(Micros now, int comPort, const char* event) {
    Entry entry;
    entry["t"] = std::round(static_cast<double>(now) / 10.0) / 100.0;  // ms, two decimals
    if (comPort > 0) entry["port"] = comPort;
    entry["event"] = event;
    return entry;
}

Device::Device(int comPort, const DeviceConfig& config, EventLog& log, Micros gap)
    : m_Config(config), m_ComPort(comPort), m_Log(log), m_Gap(gap) {}

bool Device::LineAccepted(const LineSettings& line) const {
    const std::uint32_t baud = ListeningBaud();
    if (baud == 0 || !m_Config.checkLine) return true;
    return line.baud == baud && line.stopBits == 1;
}

void Device::Receive(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                     std::size_t count) {
    if (count == 0) return;
    if (m_LastByte && now - *m_LastByte >= m_Gap) Tick(now);
    const bool burst = !m_LastByte || now - *m_LastByte >= m_Gap;
    m_LastByte = now;
    if (burst) OnBurst(now);

    if (!LineAccepted(line)) {
        GiveUpPending(now);
        AddNoise(now, line, bytes, count, "line settings");
        return;
    }
    if (!m_Pending.empty() && !(m_PendingLine == line)) GiveUpPending(now);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_DiscardUntilGap) {
            AddNoise(now, line, bytes + i, 1, m_DiscardReason);
            continue;
        }
        if (m_Pending.empty()) {
            m_PendingStart = now;
            m_PendingLine = line;
        }
        m_Pending.push_back(bytes[i]);
        // One byte can complete a frame or reject a run; a rejected single byte lets the rest
        // be looked at again.
        while (!m_Pending.empty()) {
            const Parse parse = ParseFrame(m_Pending);
            if (parse.what == Parse::NeedMore) break;
            const std::size_t size = std::min(parse.size, m_Pending.size());
            if (parse.what == Parse::Frame) {
                FlushNoise();
                const Bytes frame(m_Pending.begin(), m_Pending.begin() + static_cast<long>(size));
                m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<long>(size));
                Entry entry = MakeEntry(now, m_ComPort, "rx");
                entry["bytes"] = Hex(frame);
                entry["baud"] = line.baud;
                entry["stopBits"] = line.stopBits;
                entry["understood"] = true;
                OnFrame(now, frame, entry);
                if (IsFarewell(frame.data(), frame.size())) entry["farewell"] = true;
                m_Log.Write(entry);
                for (const Entry& note : m_Notes) m_Log.Write(note);
                m_Notes.clear();
                continue;
            }
            AddNoise(m_PendingStart, line, m_Pending.data(), size, parse.reason);
            m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<long>(size));
            if (parse.resync) {
                m_DiscardUntilGap = true;
                m_DiscardReason = parse.reason;
                AddNoise(now, line, m_Pending.data(), m_Pending.size(), parse.reason);
                m_Pending.clear();
            }
        }
    }
}

void Device::GiveUpPending(Micros now) {
    (void)now;
    if (m_Pending.empty()) return;
    AddNoise(m_PendingStart, m_PendingLine, m_Pending.data(), m_Pending.size(), "incomplete frame");
    m_Pending.clear();
}

void Device::AddNoise(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                      std::size_t count, const char* reason) {
    if (count == 0) return;
    if (!m_Noise.empty() && (!(m_NoiseLine == line) || m_NoiseReason != reason)) FlushNoise();
    if (m_Noise.empty()) {
        m_NoiseStart = now;
        m_NoiseLine = line;
        m_NoiseReason = reason;
    }
    m_Noise.insert(m_Noise.end(), bytes, bytes + count);
}

void Device::FlushNoise() {
    if (m_Noise.empty()) return;
    Entry entry = MakeEntry(m_NoiseStart, m_ComPort, "rx");
    entry["bytes"] = Hex(m_Noise);
    entry["baud"] = m_NoiseLine.baud;
    entry["stopBits"] = m_NoiseLine.stopBits;
    entry["understood"] = false;
    entry["reason"] = m_NoiseReason;
    if (ContainsFarewell(m_Noise)) entry["farewell"] = true;
    m_Log.Write(entry);
    m_Noise.clear();
}

void Device::Tick(Micros now) {
    if (m_LastByte && now - *m_LastByte >= m_Gap) {
        GiveUpPending(now);
        FlushNoise();
        m_DiscardUntilGap = false;
    }
    OnTick(now);
}

void Device::PortOpened(Micros now) {
    GiveUpPending(now);
    FlushNoise();
    m_DiscardUntilGap = false;
    m_Log.Write(MakeEntry(now, m_ComPort, "open"));
    Reset();
}

void Device::PortClosed(Micros now) {
    GiveUpPending(now);
    FlushNoise();
    m_DiscardUntilGap = false;
    m_Log.Write(MakeEntry(now, m_ComPort, "close"));
    Reset();
}

void Device::Finish(Micros now) {
    GiveUpPending(now);
    FlushNoise();
}

std::optional<Micros> Device::NextDeadline() const {
    std::optional<Micros> next = OwnDeadline();
    auto consider = [&next](Micros at) {
        if (!next || at < *next) next = at;
    };
    if (m_LastByte && (!m_Pending.empty() || !m_Noise.empty() || m_DiscardUntilGap))
        consider(*m_LastByte + m_Gap);
    if (!m_Outbox.empty()) consider(m_Outbox.front().due);
    return next;
}

std::vector<Transmission> Device::TakeDue(Micros now) {
    std::vector<Transmission> due;
    while (!m_Outbox.empty() && m_Outbox.front().due <= now) {
        due.push_back(std::move(m_Outbox.front()));
        m_Outbox.pop_front();
    }
    return due;
}

bool Device::TakeProbe() {
    ++m_ProbesSeen;
    return m_ProbesSeen > m_Config.ignoreProbes;
}

void Device::Schedule(Micros due, Bytes bytes, std::string name) {
    if (bytes.empty()) return;
    auto at = std::find_if(m_Outbox.begin(), m_Outbox.end(),
                           [due](const Transmission& queued) { return queued.due > due; });
    m_Outbox.insert(at, Transmission{due, std::move(bytes), std::move(name)});
}

void Device::Answer(Micros now, const Bytes& ownFrame, const std::string& name) {
    const Bytes& frame = m_Config.answer.empty() ? ownFrame : m_Config.answer;
    Micros due = now + m_Config.delayMs * kMillisecond;
    Schedule(due, m_Config.before, "before");
    std::size_t offset = 0;
    for (int size : m_Config.split) {
        if (offset >= frame.size()) break;
        const std::size_t take = std::min(static_cast<std::size_t>(size), frame.size() - offset);
        Schedule(due,
                 Bytes(frame.begin() + static_cast<long>(offset),
                       frame.begin() + static_cast<long>(offset + take)),
                 name);
        offset += take;
        due += m_Config.splitGapMs * kMillisecond;
    }
    Schedule(due, Bytes(frame.begin() + static_cast<long>(offset), frame.end()), name);
}

void Device::Note(Micros now, const std::string& what) {
    Entry entry = MakeEntry(now, m_ComPort, "device");
    entry["note"] = what;
    m_Notes.push_back(entry);
}

namespace {

class StickDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return m_Fast ? kStickFastBaud : kStickBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        if (pending.size() < kStickFrameSize) return {};
        return {Parse::Frame, kStickFrameSize, nullptr, false};
    }

    void OnFrame(Micros now, const Bytes& frame, Entry& entry) override {
        if (IsFarewell(frame.data(), frame.size())) {
            entry["frame"] = "farewell";
            entry["answered"] = false;
            if (m_Fast) Note(now, "back to 115200 baud after the farewell");
            Reset();
            return;
        }
        if (frame[0] == kStickOpen) {
            entry["frame"] = "stick-open";
            entry["mode"] = frame[1];
            if (!TakeProbe()) {
                entry["answered"] = false;
                entry["ignored"] = true;
                return;
            }
            const std::uint8_t mode = m_Config.mode.value_or(frame[1]);
            entry["answered"] = true;
            Answer(now, StickFrame(kStickAnswer, mode, m_Config.answerData), "stick-answer");
            m_AwaitFollowUp = mode == 0;
            if (mode == 2 || mode == 3) {
                m_Fast = true;
                Note(now, "listening at 1000000 baud");
            }
            return;
        }
        if (frame[0] == kStickFollowUp) {
            entry["frame"] = "stick-follow-up";
            entry["answered"] = m_AwaitFollowUp;
            if (m_AwaitFollowUp) {
                Answer(now, StickFrame(kStickAnswer, m_Config.followUpAnswer, m_Config.answerData),
                       "stick-answer");
                m_AwaitFollowUp = false;
            }
            return;
        }
        entry["frame"] = "stick-unknown";
        entry["answered"] = false;
    }

    void Reset() override {
        m_Fast = false;
        m_AwaitFollowUp = false;
    }

private:
    bool m_Fast = false;
    bool m_AwaitFollowUp = false;
};

class HandUnitDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return kHandUnitBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        if (pending.size() < 2) return {};
        const std::size_t size = std::size_t{pending[1]} + 4;
        if (pending.size() < size) return {};
        if (!HandUnitChecksumOk(pending.data(), size))
            return {Parse::Reject, size, "checksum", true};
        return {Parse::Frame, size, nullptr, false};
    }

    void OnFrame(Micros now, const Bytes& frame, Entry& entry) override {
        entry["frame"] = "tk";
        entry["type"] = frame[0];
        entry["length"] = frame[1];
        const bool probe = frame[0] == kHandUnitProbeType;
        const bool answered = probe && TakeProbe();
        entry["answered"] = answered;
        if (probe && !answered) entry["ignored"] = true;
        if (!answered) return;
        Bytes answer = HandUnitFrame(m_Config.answerType, m_Config.answerData);
        if (m_Config.badChecksum) answer.back() ^= 0xFF;
        Answer(now, answer, "tk-answer");
    }
};

class ConfigToolDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return kConfigToolBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        if (pending[0] != kConfigToolStart) return {Parse::Reject, 1, "no start byte", false};
        if (pending.size() < 2) return {};
        const std::size_t count = pending[1];
        if (count == 0 || count > kConfigToolMaxCount) return {Parse::Reject, 2, "count", true};
        const std::size_t size = count + 4;
        if (pending.size() < size) return {};
        if (pending[size - 1] != kConfigToolEnd) return {Parse::Reject, size, "end byte", true};
        if (AdditiveChecksum(pending.data() + 2, count) != pending[size - 2])
            return {Parse::Reject, size, "checksum", true};
        return {Parse::Frame, size, nullptr, false};
    }

    void OnFrame(Micros now, const Bytes& frame, Entry& entry) override {
        entry["frame"] = "kpe";
        entry["address"] = frame[2];
        entry["count"] = frame[1];
        const bool probe = frame[2] == kConfigToolProbeAddress;
        const bool answered = probe && TakeProbe();
        entry["answered"] = answered;
        if (probe && !answered) entry["ignored"] = true;
        if (!answered) return;
        Bytes answer = ConfigToolFrame({m_Config.answerAddress}, m_Config.answerData);
        if (m_Config.badChecksum) answer[answer.size() - 2] ^= 0xFF;
        Answer(now, answer, "kpe-answer");
    }
};

// Silent and garbage devices: no protocol; everything they hear is noise to them.
class NoProtocolDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return 0; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        return {Parse::Reject, pending.size(), "no protocol", false};
    }
    void OnFrame(Micros, const Bytes&, Entry&) override {}

    void OnBurst(Micros now) override {
        if (m_Config.kind == DeviceKind::Garbage && TakeProbe())
            Answer(now, m_Config.reply, "garbage");
    }

    void OnTick(Micros now) override {
        if (m_Config.kind != DeviceKind::Garbage || m_Config.intervalMs <= 0) return;
        const Micros interval = m_Config.intervalMs * kMillisecond;
        if (!m_NextUnasked) m_NextUnasked = now + interval;
        while (*m_NextUnasked <= now) {
            Schedule(*m_NextUnasked, m_Config.reply, "garbage");
            *m_NextUnasked += interval;
        }
    }

    std::optional<Micros> OwnDeadline() const override {
        if (m_Config.kind != DeviceKind::Garbage || m_Config.intervalMs <= 0) return std::nullopt;
        return m_NextUnasked ? *m_NextUnasked : Micros{0};
    }

private:
    std::optional<Micros> m_NextUnasked;
};

}  // namespace

std::unique_ptr<Device> MakeDevice(int comPort, const DeviceConfig& config, EventLog& log,
                                   Micros gap) {
    switch (config.kind) {
        case DeviceKind::Stick:
            return std::make_unique<StickDevice>(comPort, config, log, gap);
        case DeviceKind::HandUnit:
            return std::make_unique<HandUnitDevice>(comPort, config, log, gap);
        case DeviceKind::ConfigTool:
            return std::make_unique<ConfigToolDevice>(comPort, config, log, gap);
        case DeviceKind::Silent:
        case DeviceKind::Garbage:
            return std::make_unique<NoProtocolDevice>(comPort, config, log, gap);
        case DeviceKind::Absent:
            break;
    }
    return nullptr;
}

}  // namespace devsim

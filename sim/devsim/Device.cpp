/*
 * Simulates the device behind a port: received bytes are cut into frames or logged as noise, and
 * answers wait in a queue until due. The base class owns buffers, log entries and queue, while
 * each derived class supplies frame parsing, reactions and listening speed. Time comes in only
 * through the now arguments, so the caller drives everything: it passes bytes to Receive, calls
 * Tick when NextDeadline is reached, and sends what TakeDue returns. A silence of at least m_gap
 * ends a run of bytes and restarts parsing.
 */
#include "Device.h"

#include <algorithm>
#include <cmath>

namespace devsim {

// Starts a log entry with the fields common to all events. Dividing by 10 before rounding keeps
// hundredths of a millisecond: 12344 becomes 1234, then 12.34. A port number of zero or less is
// left out.
Entry MakeEntry(Micros now, int comPort, const char* event) {
    Entry entry;
    entry["t"] = std::round(static_cast<double>(now) / 10.0) / 100.0;  // ms, two decimals
    if (comPort > 0) entry["port"] = comPort;
    entry["event"] = event;
    return entry;
}

Device::Device(int comPort, const DeviceConfig& config, EventLog& log, Micros gap)
    : m_config(config), m_comPort(comPort), m_log(log), m_gap(gap) {}

bool Device::LineAccepted(const LineSettings& line) const {
    const std::uint32_t baud = ListeningBaud();
    // A speed of 0 marks a device without a protocol, which takes bytes at any setting.
    if (baud == 0 || !m_config.checkLine) return true;
    return line.baud == baud && line.stopBits == 1;
}

void Device::Receive(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                     std::size_t count) {
    if (count == 0) return;
    // After a long enough silence the leftovers of the previous run are closed and logged first,
    // or they would be joined to the new bytes.
    if (m_lastByte && now - *m_lastByte >= m_gap) Tick(now);
    // Must be worked out before m_lastByte is overwritten on the next line, or no later run would
    // count as new.
    const bool burst = !m_lastByte || now - *m_lastByte >= m_gap;
    m_lastByte = now;
    if (burst) OnBurst(now);

    if (!LineAccepted(line)) {
        // The unfinished frame becomes noise first, so that the log keeps the order in which the
        // bytes came.
        GiveUpPending(now);
        AddNoise(now, line, bytes, count, "line settings");
        return;
    }
    // A frame begun under other line settings cannot be continued by these bytes.
    if (!m_pending.empty() && !(m_pendingLine == line)) GiveUpPending(now);
    for (std::size_t i = 0; i < count; ++i) {
        // Set after a rejection that lost the frame boundary. Everything up to the next silence is
        // then noise, and Tick clears the flag.
        if (m_discardUntilGap) {
            AddNoise(now, line, bytes + i, 1, m_discardReason);
            continue;
        }
        if (m_pending.empty()) {
            m_pendingStart = now;
            m_pendingLine = line;
        }
        m_pending.push_back(bytes[i]);
        // One byte can complete a frame or reject a run; a rejected single byte lets the rest
        // be looked at again.
        while (!m_pending.empty()) {
            const Parse parse = ParseFrame(m_pending);
            if (parse.what == Parse::NeedMore) break;
            const std::size_t size = std::min(parse.size, m_pending.size());
            if (parse.what == Parse::Frame) {
                // Noise gathered earlier came before this frame, so its entry has to be written
                // before the frame's.
                FlushNoise();
                const Bytes frame(m_pending.begin(), m_pending.begin() + static_cast<long>(size));
                m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(size));
                Entry entry = MakeEntry(now, m_comPort, "rx");
                entry["bytes"] = Hex(frame);
                entry["baud"] = line.baud;
                entry["stopBits"] = line.stopBits;
                entry["understood"] = true;
                // OnFrame adds to the entry and may queue notes through Note. The notes are
                // written after the entry, so that the log shows the cause before its effect.
                OnFrame(now, frame, entry);
                if (IsFarewell(frame.data(), frame.size())) entry["farewell"] = true;
                m_log.Write(entry);
                for (const Entry& note : m_notes) m_log.Write(note);
                m_notes.clear();
                continue;
            }
            // Must run before the erase, because it is given a pointer into m_pending.
            AddNoise(m_pendingStart, line, m_pending.data(), size, parse.reason);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(size));
            // Without resync only the rejected bytes are dropped, and the loop tries again from
            // the next one. With it the rest of the buffer goes to noise as well.
            if (parse.resync) {
                m_discardUntilGap = true;
                m_discardReason = parse.reason;
                AddNoise(now, line, m_pending.data(), m_pending.size(), parse.reason);
                m_pending.clear();
            }
        }
    }
}

void Device::GiveUpPending(Micros now) {
    (void)now;
    // Moves an unfinished frame into the noise buffer but does not log it; callers that need the
    // entry now call FlushNoise next.
    if (m_pending.empty()) return;
    AddNoise(m_pendingStart, m_pendingLine, m_pending.data(), m_pending.size(), "incomplete frame");
    m_pending.clear();
}

void Device::AddNoise(Micros now, const LineSettings& line, const std::uint8_t* bytes,
                      std::size_t count, const char* reason) {
    if (count == 0) return;
    // Bytes are merged into one entry as long as line settings and reason stay the same.
    if (!m_noise.empty() && (!(m_noiseLine == line) || m_noiseReason != reason)) FlushNoise();
    if (m_noise.empty()) {
        // The entry carries the time of its first byte, although it is written later.
        m_noiseStart = now;
        m_noiseLine = line;
        m_noiseReason = reason;
    }
    m_noise.insert(m_noise.end(), bytes, bytes + count);
}

void Device::FlushNoise() {
    if (m_noise.empty()) return;
    Entry entry = MakeEntry(m_noiseStart, m_comPort, "rx");
    entry["bytes"] = Hex(m_noise);
    entry["baud"] = m_noiseLine.baud;
    entry["stopBits"] = m_noiseLine.stopBits;
    entry["understood"] = false;
    entry["reason"] = m_noiseReason;
    if (ContainsFarewell(m_noise)) entry["farewell"] = true;
    m_log.Write(entry);
    m_noise.clear();
}

void Device::Tick(Micros now) {
    // Closes the run only after a full silence. OnTick below runs on every call, with or without
    // one.
    if (m_lastByte && now - *m_lastByte >= m_gap) {
        GiveUpPending(now);
        FlushNoise();
        m_discardUntilGap = false;
    }
    OnTick(now);
}

void Device::PortOpened(Micros now) {
    // Leftovers are logged ahead of the open entry, since they belong to the time before it.
    GiveUpPending(now);
    FlushNoise();
    m_discardUntilGap = false;
    m_log.Write(MakeEntry(now, m_comPort, "open"));
    Reset();
}

void Device::PortClosed(Micros now) {
    GiveUpPending(now);
    FlushNoise();
    m_discardUntilGap = false;
    m_log.Write(MakeEntry(now, m_comPort, "close"));
    Reset();
}

void Device::Finish(Micros now) {
    // Logs what is still buffered at the end, without waiting for the silence that would normally
    // close it.
    GiveUpPending(now);
    FlushNoise();
}

std::optional<Micros> Device::NextDeadline() const {
    std::optional<Micros> next = OwnDeadline();
    auto consider = [&next](Micros at) {
        if (!next || at < *next) next = at;
    };
    // The end of the silence counts only while something waits for it. Otherwise an idle device
    // would keep reporting a deadline long past.
    if (m_lastByte && (!m_pending.empty() || !m_noise.empty() || m_discardUntilGap))
        consider(*m_lastByte + m_gap);
    // Schedule keeps the queue sorted, so the front is the earliest.
    if (!m_outbox.empty()) consider(m_outbox.front().due);
    return next;
}

std::vector<Transmission> Device::TakeDue(Micros now) {
    std::vector<Transmission> due;
    while (!m_outbox.empty() && m_outbox.front().due <= now) {
        due.push_back(std::move(m_outbox.front()));
        m_outbox.pop_front();
    }
    return due;
}

bool Device::TakeProbe() {
    // Counts on every call, so it must be called once for each probe. With ignoreProbes at 2 the
    // first two calls return false and the third returns true.
    ++m_probesSeen;
    return m_probesSeen > m_config.ignoreProbes;
}

void Device::Schedule(Micros due, Bytes bytes, std::string name) {
    if (bytes.empty()) return;
    // Inserts before the first later item and so behind those with the same time. Answer relies on
    // this to put the "before" bytes ahead of an answer due at the same moment.
    auto at = std::find_if(m_outbox.begin(), m_outbox.end(),
                           [due](const Transmission& queued) { return queued.due > due; });
    m_outbox.insert(at, Transmission{due, std::move(bytes), std::move(name)});
}

void Device::Answer(Micros now, const Bytes& ownFrame, const std::string& name) {
    const Bytes& frame = m_config.answer.empty() ? ownFrame : m_config.answer;
    Micros due = now + m_config.delayMs * kMillisecond;
    Schedule(due, m_config.before, "before");
    std::size_t offset = 0;
    // With split {8}, no delay and a 30 ms gap, a 22-byte answer goes out as 8 bytes at once and
    // 14 bytes 30 ms later. A piece larger than what is left is cut to fit.
    for (int size : m_config.split) {
        if (offset >= frame.size()) break;
        const std::size_t take = std::min(static_cast<std::size_t>(size), frame.size() - offset);
        Schedule(due,
                 Bytes(frame.begin() + static_cast<long>(offset),
                       frame.begin() + static_cast<long>(offset + take)),
                 name);
        offset += take;
        due += m_config.splitGapMs * kMillisecond;
    }
    // Sends the remainder, or the whole frame without a split. If the pieces used up everything,
    // it is empty and Schedule drops it.
    Schedule(due, Bytes(frame.begin() + static_cast<long>(offset), frame.end()), name);
}

void Device::Note(Micros now, const std::string& what) {
    Entry entry = MakeEntry(now, m_comPort, "device");
    entry["note"] = what;
    // Held back until Receive has written the entry of the frame being handled.
    m_notes.push_back(entry);
}

namespace {

class StickDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return m_fast ? kStickFastBaud : kStickBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        // Stick frames have a fixed size and nothing is verified here, so any run of that many
        // bytes is a frame. Only a silence realigns a shifted stream.
        if (pending.size() < kStickFrameSize) return {};
        return {Parse::Frame, kStickFrameSize, nullptr, false};
    }

    void OnFrame(Micros now, const Bytes& frame, Entry& entry) override {
        // Tested before the first byte is looked at, so a farewell takes precedence over the other
        // requests.
        if (IsFarewell(frame.data(), frame.size())) {
            entry["frame"] = "farewell";
            entry["answered"] = false;
            if (m_fast) Note(now, "back to 115200 baud after the farewell");
            Reset();
            return;
        }
        if (frame[0] == kStickOpen) {
            entry["frame"] = "stick-open";
            entry["mode"] = frame[1];
            // An ignored opening changes nothing else: the speed stays, and no follow-up becomes
            // due.
            if (!TakeProbe()) {
                entry["answered"] = false;
                entry["ignored"] = true;
                return;
            }
            const std::uint8_t mode = m_config.mode.value_or(frame[1]);
            entry["answered"] = true;
            Answer(now, StickFrame(kStickAnswer, mode, m_config.answerData), "stick-answer");
            // Goes by the mode answered, not the one requested. If the configuration fixes mode 0
            // and the host asks for 3, the stick awaits a follow-up and does not switch speed.
            m_awaitFollowUp = mode == 0;
            if (mode == 2 || mode == 3) {
                m_fast = true;
                Note(now, "listening at 1000000 baud");
            }
            return;
        }
        if (frame[0] == kStickFollowUp) {
            entry["frame"] = "stick-follow-up";
            // Recorded before the flag is cleared below. One opening allows one answered
            // follow-up; a second is logged as unanswered.
            entry["answered"] = m_awaitFollowUp;
            if (m_awaitFollowUp) {
                Answer(now, StickFrame(kStickAnswer, m_config.followUpAnswer, m_config.answerData),
                       "stick-answer");
                m_awaitFollowUp = false;
            }
            return;
        }
        entry["frame"] = "stick-unknown";
        entry["answered"] = false;
    }

    // Leaves the probe count alone, so ignoreProbes spans farewells and reopened ports instead of
    // starting again.
    void Reset() override {
        m_fast = false;
        m_awaitFollowUp = false;
    }

private:
    bool m_fast = false;
    bool m_awaitFollowUp = false;
};

class HandUnitDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return kHandUnitBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        if (pending.size() < 2) return {};
        // The length byte counts the payload only, and four more bytes surround it: length 3 makes
        // a frame of 7.
        const std::size_t size = std::size_t{pending[1]} + 4;
        if (pending.size() < size) return {};
        // The length byte itself may be the damaged one, so the start of the next frame is unknown
        // and a resync is asked for.
        if (!HandUnitChecksumOk(pending.data(), size))
            return {Parse::Reject, size, "checksum", true};
        return {Parse::Frame, size, nullptr, false};
    }

    void OnFrame(Micros now, const Bytes& frame, Entry& entry) override {
        entry["frame"] = "tk";
        entry["type"] = frame[0];
        entry["length"] = frame[1];
        const bool probe = frame[0] == kHandUnitProbeType;
        // The probe test comes first, so other frames do not use up ignoreProbes.
        const bool answered = probe && TakeProbe();
        entry["answered"] = answered;
        if (probe && !answered) entry["ignored"] = true;
        if (!answered) return;
        Bytes answer = HandUnitFrame(m_config.answerType, m_config.answerData);
        // Flipping all bits of the last byte guarantees that it differs from the correct value.
        if (m_config.badChecksum) answer.back() ^= 0xFF;
        Answer(now, answer, "tk-answer");
    }
};

class ConfigToolDevice final : public Device {
public:
    using Device::Device;
    std::uint32_t ListeningBaud() const override { return kConfigToolBaud; }

protected:
    Parse ParseFrame(const Bytes& pending) const override {
        // Reading the first byte needs no size test, as Receive never passes an empty buffer. One
        // byte is dropped without a resync, so the search for a start byte goes on.
        if (pending[0] != kConfigToolStart) return {Parse::Reject, 1, "no start byte", false};
        if (pending.size() < 2) return {};
        const std::size_t count = pending[1];
        // Refused as soon as the second byte is in, because an impossible count gives no length to
        // wait for.
        if (count == 0 || count > kConfigToolMaxCount) return {Parse::Reject, 2, "count", true};
        const std::size_t size = count + 4;
        if (pending.size() < size) return {};
        // The count covers address and data, and the other four bytes are start, count, checksum
        // and end. With count 1 the frame has 5 bytes: checksum at index 3, end at index 4.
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
        Bytes answer = ConfigToolFrame({m_config.answerAddress}, m_config.answerData);
        // The checksum stands just before the end byte, so it is the last byte but one that is
        // spoiled.
        if (m_config.badChecksum) answer[answer.size() - 2] ^= 0xFF;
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
        // Takes all pending bytes without a resync, so a run of them collects into one noise
        // entry.
        return {Parse::Reject, pending.size(), "no protocol", false};
    }
    void OnFrame(Micros, const Bytes&, Entry&) override {}

    void OnBurst(Micros now) override {
        // Replies once to each run of bytes, not to each byte. A silent device fails the first
        // test and so counts no probes.
        if (m_config.kind == DeviceKind::Garbage && TakeProbe())
            Answer(now, m_config.reply, "garbage");
    }

    void OnTick(Micros now) override {
        if (m_config.kind != DeviceKind::Garbage || m_config.intervalMs <= 0) return;
        const Micros interval = m_config.intervalMs * kMillisecond;
        // The first tick only starts the timer, so the first unasked bytes come one interval
        // later.
        if (!m_nextUnasked) m_nextUnasked = now + interval;
        // Makes up for late ticks. With a 100 ms interval started at 0 and the next tick at 250,
        // items due at 100 and 200 are queued and 300 is next.
        while (*m_nextUnasked <= now) {
            Schedule(*m_nextUnasked, m_config.reply, "garbage");
            *m_nextUnasked += interval;
        }
    }

    std::optional<Micros> OwnDeadline() const override {
        if (m_config.kind != DeviceKind::Garbage || m_config.intervalMs <= 0) return std::nullopt;
        // Until the timer runs, the deadline is time 0, which makes the caller tick at once and so
        // start it.
        return m_nextUnasked ? *m_nextUnasked : Micros{0};
    }

private:
    std::optional<Micros> m_nextUnasked;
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
    // An absent port has no device, so callers must be ready for a null pointer.
    return nullptr;
}

}  // namespace devsim

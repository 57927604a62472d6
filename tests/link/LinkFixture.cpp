/*
 * Builds the byte frames the link tests send and expect, scripts a fake port's answers, and checks
 * afterwards how the link treated the port. Respond hangs a hook on the port that gathers written
 * bytes and queues read steps once a request is complete. The LinkTest checks then go through the
 * driver's recorded events and the port's written bytes.
 */
#include "LinkFixture.h"

#include <algorithm>

Bytes StickFrame(std::uint8_t code, std::uint8_t parameter) {
    Bytes frame(22, 0);
    frame[0] = code;
    frame[1] = parameter;
    return frame;
}

Bytes Farewell() {
    Bytes frame(22, 0);
    const std::uint8_t head[] = {0x01, 0x00, 0x45, 0x6E, 0x64, 0x65};
    std::copy(std::begin(head), std::end(head), frame.begin());
    return frame;
}

Bytes TKWire(std::uint8_t type, const Bytes& payload) {
    Bytes wire{type, static_cast<std::uint8_t>(payload.size())};
    wire.insert(wire.end(), payload.begin(), payload.end());
    // Taken before its own two bytes are appended, low byte first: type 0x01 without payload gives
    // 01 00 01 90.
    const std::uint16_t crc = Crc16Arc(wire.data(), static_cast<std::uint32_t>(wire.size()));
    wire.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    wire.push_back(static_cast<std::uint8_t>(crc >> 8));
    return wire;
}

Bytes KPEWire(std::uint8_t address, const Bytes& data) {
    // The count covers address and data; the sum covers the same bytes modulo 256, so address 0x81
    // alone gives 02 01 81 81 03.
    Bytes wire{0x02, static_cast<std::uint8_t>(data.size() + 1), address};
    std::uint8_t sum = address;
    for (std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
    wire.insert(wire.end(), data.begin(), data.end());
    wire.push_back(sum);
    wire.push_back(0x03);
    return wire;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

FakePort::ReadStep Chunk(const Bytes& bytes) {
    return {FakePort::ReadStep::Kind::Chunk, bytes};
}
FakePort::ReadStep Empty() {
    return {FakePort::ReadStep::Kind::Empty, {}};
}

void Respond(FakePort& port, std::vector<AnswerRule> rules) {
    // Shared pointers keep the gathered bytes and the ignore counts alive between writes, after
    // Respond has returned.
    auto pending = std::make_shared<Bytes>();
    auto shared = std::make_shared<std::vector<AnswerRule>>(std::move(rules));
    port.onWrite = [pending, shared](FakePort& self, const Bytes& taken) {
        pending->insert(pending->end(), taken.begin(), taken.end());
        for (AnswerRule& rule : *shared) {
            // Compares the tail of what was gathered, so a request split over several writes still
            // matches. The first matching rule wins.
            if (pending->size() < rule.request.size() ||
                !std::equal(rule.request.begin(), rule.request.end(),
                            pending->end() - static_cast<long>(rule.request.size()))) {
                continue;
            }
            pending->clear();
            if (rule.ignore > 0) {
                --rule.ignore;
                return;
            }
            for (const FakePort::ReadStep& step : rule.steps) self.reads.push_back(step);
            return;
        }
    };
}

void LinkTest::ExpectLineTrafficUnderLock() const {
    for (const FakeEvent& e : driver.events) {
        if (e.kind == FakeEvent::Kind::Open || e.kind == FakeEvent::Kind::OpenFailed) continue;
        EXPECT_GE(e.lockDepth, 1) << "driver call " << static_cast<int>(e.kind)
                                  << " outside the lock";
    }
}

void LinkTest::ExpectSaidGoodbye(std::uint32_t portNumber) const {
    const FakePort& port = const_cast<FakePortDriver&>(driver).Port(portNumber);
    // Must stop the check here, since end() - 22 is invalid on a shorter vector.
    ASSERT_GE(port.written.size(), 22u);
    EXPECT_EQ(Bytes(port.written.end() - 22, port.written.end()), Farewell());
    EXPECT_FALSE(port.open);
}

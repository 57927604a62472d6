// The three receivers on an open fake port, fed an arbitrary byte stream in arbitrary reads
// (chunks, empty and failing reads). Each call is checked against what the frame rules say
// about the bytes it took from the line.
//
// Input: first byte: receiver (value % 3: stick, hand-held unit, configuration tool) and,
// in (value / 3) % 2, whether the record starts out full of leftovers; then a read script
// (FuzzInput.h), its segment markers read as plain separators.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FakePortDriver.h"
#include "FuzzInput.h"
#include "MsgBasic.h"
#include "SerialPort.h"

namespace {

using Kind = FakeEvent::Kind;

// Bounds the work of one input; reads still scripted after the last call are left unread.
constexpr int kMaxCalls = 64;

struct Taken {
    Bytes bytes;              // delivered by the reads of one call, in order
    bool failedRead = false;  // a read call failed
    bool readAfterFailure = false;
};

Taken TakenSince(const FakePortDriver& driver, std::size_t firstEvent) {
    Taken taken;
    for (std::size_t i = firstEvent; i < driver.events.size(); ++i) {
        const FakeEvent& e = driver.events[i];
        if (e.kind != Kind::Read) continue;
        if (taken.failedRead) taken.readAfterFailure = true;
        if (!e.ok) taken.failedRead = true;
        taken.bytes.insert(taken.bytes.end(), e.bytes.begin(), e.bytes.end());
    }
    return taken;
}

// Wire size of the frame the taken bytes start, 0 while it is not known yet.
std::uint32_t FrameSize(int receiver, const Bytes& bytes) {
    if (receiver == 0) return CMsgDevice::kFrameSize;
    if (bytes.size() < 2) return 0;
    return bytes[1] + 4u;
}

bool KPECountHasAFrame(std::uint8_t count) {
    return count != 0 && count <= CMsgKPE::kMaxDataLength + 1;
}

bool KPEChecksumMatches(const Bytes& wire) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < wire.size() - 2; ++i)
        sum = static_cast<std::uint8_t>(sum + wire[i]);
    return sum == wire[wire.size() - 2];
}

void CheckSuccess(int receiver, CMsgBasic& record, const Bytes& wire) {
    if (receiver == 0) {
        FUZZ_CHECK(std::equal(wire.begin(), wire.end(), record.GetBuffer()));
    } else if (receiver == 1) {
        const TKFrame& frame = *record.GetTKFrame();
        FUZZ_CHECK(frame.length + 4u <= CMsgTK::kMaxWireSize);
        // Type, length, payload and checksum land in the record as they came.
        FUZZ_CHECK(std::equal(wire.begin(), wire.end(), record.GetBuffer()));
    } else {
        const KPEFrame& frame = *record.GetKPEFrame();
        FUZZ_CHECK(frame.addressLength == 1);
        FUZZ_CHECK(frame.addressLength <= CMsgKPE::kMaxAddressLength);
        FUZZ_CHECK(frame.dataLength <= CMsgKPE::kMaxDataLength);
        FUZZ_CHECK(frame.dataLength + 4u + frame.addressLength == wire.size());
        FUZZ_CHECK(frame.address[0] == wire[2]);
        FUZZ_CHECK(std::equal(frame.data, frame.data + frame.dataLength, wire.begin() + 3));
        FUZZ_CHECK(frame.checksum == wire[wire.size() - 2]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::uint8_t head = input.Byte();
    const int receiver = head % 3;
    const bool leftovers = (head / 3) % 2 != 0;

    FakePortDriver driver;
    FakePort& port = driver.AddPort(1);
    std::uint8_t ended = 0;
    do {
        for (FakePort::ReadStep& step : input.Segment(ended)) port.reads.push_back(step);
    } while (ended != 0);

    CSerialPort link(driver);
    link.m_hPort = driver.OpenDirectly(port.name);
    FUZZ_CHECK(link.m_hPort != nullptr);

    CMsgDevice device;
    CMsgTK handUnit;
    CMsgKPE configTool;
    CMsgBasic* records[] = {&device, &handUnit, &configTool};
    CMsgBasic& record = *records[receiver];
    if (leftovers) std::memset(record.GetBuffer(), 0xEE, CMsgBasic::kBufferSize);

    // The same record for every call, as an exchange reuses its answer record.
    int calls = 0;
    do {
        const std::size_t firstEvent = driver.events.size();
        std::uint32_t ioError = 7;  // neither value, so a receiver that never sets it shows
        HRESULT result = E_FAIL;
        if (receiver == 0) {
            result = link.ReceiveDeviceFrame(&device, &ioError);
        } else if (receiver == 1) {
            result = link.ReceiveTKFrame(&handUnit, &ioError);
        } else {
            result = link.ReceiveKPEFrame(&configTool, &ioError);
        }
        FUZZ_CHECK(result == S_OK || result == E_FAIL);
        FUZZ_CHECK(ioError == 0 || ioError == 1);
        FUZZ_CHECK(link.LockDepth() == 0);

        const Taken taken = TakenSince(driver, firstEvent);
        // A failing read ends the call at once and is the only way to the I/O-error flag.
        FUZZ_CHECK(!taken.readAfterFailure);
        FUZZ_CHECK((ioError == 1) == taken.failedRead);
        if (taken.failedRead) FUZZ_CHECK(result == E_FAIL);

        const std::uint32_t frameSize = FrameSize(receiver, taken.bytes);
        // Never a byte of the next frame.
        if (frameSize != 0) FUZZ_CHECK(taken.bytes.size() <= frameSize);
        // A count no record can hold still announces a size, and the frame is taken by it.
        const bool refusedCount =
            receiver == 2 && taken.bytes.size() >= 2 && !KPECountHasAFrame(taken.bytes[1]);
        const bool whole = frameSize != 0 && taken.bytes.size() == frameSize;
        if (result == S_OK) {
            FUZZ_CHECK(ioError == 0);
            FUZZ_CHECK(whole && !refusedCount);
            CheckSuccess(receiver, record, taken.bytes);
        } else if (whole && !taken.failedRead) {
            // Only a configuration-tool frame can come whole and still be refused: by its count
            // or by its sum.
            FUZZ_CHECK(receiver == 2 && (refusedCount || !KPEChecksumMatches(taken.bytes)));
        }
    } while (!port.reads.empty() && ++calls < kMaxCalls);
    return 0;
}

// The request-answer exchanges and the three handshakes on one fake port, one operation after
// another on the same link, with arbitrary answers in arbitrary reads, short and failing writes,
// and an abort raised in the middle. Time is the fake's virtual time, so no run waits.
//
// Input, per operation:
//   operation byte: value % 8 (see Operation); for a search, (value / 8) % 4 == 3 asks for COM2,
//     which does not exist, else COM1
//   options byte:   bits 0-1 writes (all taken, first one short, first one failing, eleven
//     failing), bits 2-5 the pause of this operation at which the abort flag goes up (0: none),
//     bits 6-7 the stick mode
//   key, length:    the request (stick code and first parameter; hand-held unit type and
//     length; configuration-tool address and data length)
//   read script:    segment 0 is on the line before the call, segment n comes with the n-th
//     write call; 0xFC ends the operation (FuzzInput.h)
#include <cstdint>
#include <memory>
#include <vector>

#include "FakePortDriver.h"
#include "FuzzInput.h"
#include "MsgBasic.h"
#include "SerialPort.h"

namespace {

using Kind = FakeEvent::Kind;

enum Operation : std::uint8_t {
    kTransactStick,
    kTransactHandUnit,
    kTransactConfigTool,
    kConnectStick,
    kConnectHandUnit,
    kConnectConfigTool,
    kDisconnect,
    kOpenDirectly,  // as the tests do, so exchanges run without a handshake too
};

constexpr int kMaxOperations = 32;

// An exchange holds the lock from its request to its answer, so no other thread's traffic can
// come between them; only the pause after a failed search is taken without it.
void CheckLineTrafficUnderLock(const FakePortDriver& driver, std::size_t firstEvent,
                               bool failedSearch) {
    for (std::size_t i = firstEvent; i < driver.events.size(); ++i) {
        const FakeEvent& e = driver.events[i];
        if (e.kind == Kind::Open || e.kind == Kind::OpenFailed) continue;
        const bool searchPause = failedSearch && e.kind == Kind::Sleep &&
                                 e.amount == CSerialPort::kPauseAfterFailedSearchMs &&
                                 i + 1 == driver.events.size();
        if (!searchPause) FUZZ_CHECK(e.lockDepth >= 1);
    }
}

void ScriptWrites(FakePort& port, std::uint8_t mode) {
    port.writes.clear();
    if (mode == 1) port.writes.push_back({FakePort::WriteStep::Kind::Partial, 1});
    if (mode == 2) port.writes.push_back({FakePort::WriteStep::Kind::Fail, 0});
    if (mode == 3) {
        for (int i = 0; i <= CSerialPort::kWriteRetries; ++i)
            port.writes.push_back({FakePort::WriteStep::Kind::Fail, 0});
    }
}

// Runs one exchange; checks the answer's ownership rules and frees it.
template <typename Record>
void Exchange(CSerialPort& link, HRESULT (CSerialPort::*transact)(Record*, Record**),
              Record& request, bool answered, bool (*isAnswer)(Record&)) {
    Record untouched;
    Record* raw = &untouched;  // every outcome must overwrite it
    const HRESULT result = (link.*transact)(&request, &raw);
    // The abort only ever goes up during a call here, so the reply is always set.
    FUZZ_CHECK(raw != &untouched);
    std::unique_ptr<Record> reply(raw);
    FUZZ_CHECK(result == S_OK || result == E_FAIL);
    if (result != S_OK) {
        FUZZ_CHECK(reply == nullptr);
        return;
    }
    FUZZ_CHECK((reply != nullptr) == answered);
    if (reply != nullptr) FUZZ_CHECK(isAnswer(*reply));
}

bool StickAnswer(CMsgDevice& frame) {
    return frame.GetDeviceFrame()->code == 0x81;
}
bool HandUnitAnswer(CMsgTK& frame) {
    return frame.GetTKFrame()->type == 0x02;
}
bool ConfigToolAnswer(CMsgKPE& frame) {
    return frame.GetKPEFrame()->address[0] == 0x81;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    FakePortDriver driver;
    FakePort& port = driver.AddPort(1);
    CSerialPort link(driver);
    driver.lockDepth = [&link] { return link.LockDepth(); };

    // Segments still to come with the writes of the current operation.
    std::vector<std::vector<FakePort::ReadStep>> pending;
    std::size_t nextSegment = 0;
    port.onWrite = [&pending, &nextSegment](FakePort& self, const Bytes&) {
        if (nextSegment >= pending.size()) return;
        for (FakePort::ReadStep& step : pending[nextSegment]) self.reads.push_back(step);
        ++nextSegment;
    };
    int sleeps = 0;
    int abortAtSleep = 0;
    driver.onSleep = [&](std::uint32_t) {
        if (++sleeps == abortAtSleep) link.m_bAbort.store(1);
    };

    for (int operations = 0; operations < kMaxOperations && !input.AtEnd(); ++operations) {
        const std::uint8_t opByte = input.Byte();
        const std::uint8_t options = input.Byte();
        const std::uint8_t key = input.Byte();
        const std::uint8_t length = input.Byte();
        const Operation operation = static_cast<Operation>(opByte % 8);
        const std::int32_t portNumber = (opByte / 8) % 4 == 3 ? 2 : 1;

        pending.clear();
        std::uint8_t ended = FuzzInput::kEndOfSegment;
        while (ended == FuzzInput::kEndOfSegment) pending.push_back(input.Segment(ended));
        for (FakePort::ReadStep& step : pending[0]) port.reads.push_back(step);
        nextSegment = 1;
        ScriptWrites(port, options & 0x03);
        sleeps = 0;
        abortAtSleep = (options >> 2) & 0x0F;
        link.m_nMode = options >> 6;
        const std::size_t firstEvent = driver.events.size();
        bool failedSearch = false;

        switch (operation) {
            case kTransactStick: {
                CMsgDevice request;
                request.GetDeviceFrame()->code = key;
                request.GetDeviceFrame()->parameters[0] = length;
                Exchange(link, &CSerialPort::TransactDeviceFrame, request, key != 0x81,
                         StickAnswer);
                break;
            }
            case kTransactHandUnit: {
                CMsgTK request;
                request.GetTKFrame()->type = key;
                request.GetTKFrame()->length = length;
                Exchange(link, &CSerialPort::TransactTKFrame, request, key != 0x02, HandUnitAnswer);
                break;
            }
            case kTransactConfigTool: {
                CMsgKPE request;
                request.GetKPEFrame()->address[0] = key;
                request.GetKPEFrame()->addressLength = 1;
                request.GetKPEFrame()->dataLength = length;
                Exchange(link, &CSerialPort::TransactKPEFrame, request, key != 0xD1,
                         ConfigToolAnswer);
                break;
            }
            case kConnectStick:
            case kConnectHandUnit:
            case kConnectConfigTool: {
                const HRESULT result = operation == kConnectStick ? link.ConnectStick(portNumber)
                                       : operation == kConnectHandUnit
                                           ? link.ConnectTK(portNumber)
                                           : link.ConnectKPE(portNumber);
                FUZZ_CHECK(result == S_OK || result == E_FAIL);
                if (result == S_OK) {
                    FUZZ_CHECK(portNumber == 1 && port.open && link.m_hPort == &port);
                    FUZZ_CHECK(link.m_nCurrentPort == 1);
                } else {
                    FUZZ_CHECK(!port.open && link.m_hPort == nullptr);
                    FUZZ_CHECK(link.m_nCurrentPort == -1);
                    failedSearch = true;
                }
                break;
            }
            case kDisconnect:
                link.Disconnect();
                FUZZ_CHECK(!port.open && link.m_hPort == nullptr);
                break;
            case kOpenDirectly:
                if (!port.open) link.m_hPort = driver.OpenDirectly(port.name);
                break;
        }

        FUZZ_CHECK(link.LockDepth() == 0);
        // The link's record and the port agree on whether it is open.
        FUZZ_CHECK(link.m_hPort == (port.open ? &port : nullptr));
        CheckLineTrafficUnderLock(driver, firstEvent, failedSearch);
        // The abort belonged to this operation; the next one starts without it.
        link.m_bAbort.store(0);
        abortAtSleep = 0;
    }
    pending.clear();
    link.Disconnect();
    FUZZ_CHECK(!port.open && link.LockDepth() == 0);
    return 0;
}

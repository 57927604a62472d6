#pragma once
// Shared set-up of the link tests: a CSerialPort on the fake driver, frame builders, and a small
// device model that answers a request written to a fake port.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakePortDriver.h"
#include "MsgBasic.h"
#include "SerialPort.h"

// The port name the link opens for COM1.
inline constexpr const wchar_t* kCom1 = L"\\\\.\\COM1";

Bytes StickFrame(std::uint8_t code, std::uint8_t parameter);
Bytes Farewell();
Bytes TKWire(std::uint8_t type, const Bytes& payload);
Bytes KPEWire(std::uint8_t address, const Bytes& data);
Bytes Concat(std::initializer_list<Bytes> parts);

// Answers each time `request` has been written in full: queues the scripted read steps.
// `ignore` first matches go unanswered.
struct AnswerRule {
    Bytes request;
    std::vector<FakePort::ReadStep> steps;
    int ignore = 0;
};
void Respond(FakePort& port, std::vector<AnswerRule> rules);
FakePort::ReadStep Chunk(const Bytes& bytes);
FakePort::ReadStep Empty();

class RecordingOwner final : public IPortOwner {
public:
    void PostPortTry(std::uint32_t portNumber) override { posted.push_back(portNumber); }
    std::vector<std::uint32_t> posted;
};

class LinkTest : public testing::Test {
protected:
    LinkTest() {
        driver.lockDepth = [this] { return link.LockDepth(); };
        link.m_pOwner = &owner;
    }
    void TearDown() override { EXPECT_EQ(link.LockDepth(), 0) << "a lock take was not released"; }

    // Every call on the line happened with the link's lock held.
    void ExpectLineTrafficUnderLock() const;
    // The farewell frame went out on the port and the port is closed.
    void ExpectSaidGoodbye(std::uint32_t port) const;

    FakePortDriver driver;
    CSerialPort link{driver};
    RecordingOwner owner;
};

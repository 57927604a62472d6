/*
 * Checks the in-memory bench that other tests use in place of the FTDI library and real
 * converters, so that its answers can be relied on there. A test adds converter states, opens one
 * by index and passes the handle to the read, program, port and close calls, then looks at the
 * stored state and the call counts. A second group calls the record transfer directly, since it
 * works on the vendor's raw pointers and buffers. Listing is tested apart from the EEPROM, because
 * a written converter goes on listing its old serial until it is plugged in again.
 */
#include "InMemoryConverterBench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ConverterRecordTransfer.h"
#include "FtStatusCodes.h"
#include "RecordBuffers.h"
#include "TestConverter.h"

namespace {

// The starting point of nearly every test. The literals expected further down (FT4X7Q2A, USB
// Serial Port, COM5, MaxPower 100, Cbus0 3) come from here and from the defaults of Converter(),
// so a change to either has to be carried through the assertions.
ConverterState Stick() {
    ConverterState state = Converter("FT4X7Q2A", "USB Serial Port", 5);
    state.eeprom.MaxPower = 100;
    return state;
}

class InMemoryConverterBenchTest : public ::testing::Test {
protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // open the test therefore goes on with whatever the handle holds, and later failures may only
    // be consequences of this one.
    FtHandle OpenOrFail(std::int32_t index) {
        FtHandle handle;
        EXPECT_EQ(bench.Open(index, &handle), FT_OK);
        return handle;
    }

    // gtest builds a new fixture for each test, so converters, switches and counts start afresh
    // every time.
    InMemoryConverterBench bench;
};

TEST_F(InMemoryConverterBenchTest, CountsConvertersInTheOrderAdded) {
    EXPECT_EQ(bench.AddConverter(Stick()), 0u);
    ConverterState second = Stick();
    second.serialNumber = "A9K2L7PX";
    EXPECT_EQ(bench.AddConverter(second), 1u);

    // 99 is a value the bench would not answer here, so 2 proves the count was written and, after
    // the failure below, 99 proves it was left alone.
    std::uint32_t count = 99;
    ASSERT_EQ(bench.GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(bench.Converter(1).serialNumber, "A9K2L7PX");

    bench.SetDeviceCountFails(true);
    count = 99;
    EXPECT_NE(bench.GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 99u);
    EXPECT_NE(bench.GetDeviceCount(nullptr), FT_OK);
    // Failed calls count too: one success, one switched-off call and one with a null pointer make
    // 3.
    EXPECT_EQ(bench.DeviceCountCalls(), 3);
}

TEST_F(InMemoryConverterBenchTest, OpenReadComPortCloseServeTheConverter) {
    bench.AddConverter(Stick());
    FtHandle handle = OpenOrFail(0);
    // A default FtHandle means "no handle"; an open that succeeds must give something else.
    ASSERT_NE(handle, FtHandle{});
    EXPECT_EQ(bench.IndexOfHandle(handle), 0u);

    EepromRecord record;
    ASSERT_EQ(bench.ReadEeprom(handle, record), FT_OK);
    EXPECT_EQ(record.serialNumber, "FT4X7Q2A");
    EXPECT_EQ(record.description, "USB Serial Port");
    EXPECT_EQ(record.manufacturer, "FTDI");
    EXPECT_EQ(record.manufacturerId, "FT");
    EXPECT_EQ(record.fields[Ft232rField::MaxPower], 100);
    EXPECT_EQ(record.fields[Ft232rField::VendorId], 0x0403);

    std::int32_t port = -1;
    ASSERT_EQ(bench.GetComPortNumber(handle, &port), FT_OK);
    EXPECT_EQ(port, 5);
    // The same, as the seam names it.
    PortName name;
    ASSERT_EQ(bench.GetPortName(handle, &name), FT_OK);
    EXPECT_EQ(name.Text(), "COM5");

    EXPECT_EQ(bench.Close(handle), FT_OK);
    // OpenCount and CloseCount add up over the life of the converter, while OpenHandles tells how
    // many are open now, so a leak shows as a value above 0.
    EXPECT_EQ(bench.OpenCount(0), 1);
    EXPECT_EQ(bench.CloseCount(0), 1);
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

TEST_F(InMemoryConverterBenchTest, ConverterWithoutComPortLeavesMinusOne) {
    ConverterState state = Stick();
    state.comPort.reset();
    bench.AddConverter(state);
    FtHandle handle = OpenOrFail(0);
    std::int32_t port = -1;
    EXPECT_EQ(bench.GetComPortNumber(handle, &port), FT_OK);
    EXPECT_EQ(port, -1);
    // Starts as COM9 so that the empty name below can only come from GetPortName clearing it. No
    // port is a successful answer, not an error.
    PortName name = PortName::FromComNumber(9);
    EXPECT_EQ(bench.GetPortName(handle, &name), FT_OK);
    EXPECT_TRUE(name.IsEmpty()) << name.Text();
    EXPECT_EQ(bench.Close(handle), FT_OK);
}

// Each injected failure makes exactly its own operation fail and leaves the others working.
TEST_F(InMemoryConverterBenchTest, InjectedFailureHitsOnlyItsOperation) {
    const ConverterOperation operations[] = {ConverterOperation::Open, ConverterOperation::Read,
                                             ConverterOperation::Program, ConverterOperation::Close,
                                             ConverterOperation::ComPort};
    for (const ConverterOperation failing : operations) {
        SCOPED_TRACE(std::string(ConverterOperationName(failing)));
        // A bench of its own for each pass, since the counts and the programmed description would
        // otherwise carry over to the next operation.
        InMemoryConverterBench local;
        local.AddConverter(Stick());
        local.SetFailure(0, failing, true);

        FtHandle handle;
        const FtStatus open = local.Open(0, &handle);
        // Both sides are bools: with Open as the failing operation both are false, with any other
        // both are true. The checks below follow the same pattern.
        EXPECT_EQ(open == FT_OK, failing != ConverterOperation::Open);
        if (open != FT_OK) {
            EXPECT_EQ(handle, FtHandle{});
            EXPECT_EQ(local.OpenHandles(), 0u);
            // Without a handle the remaining operations have nothing to work on, so this pass ends
            // here.
            continue;
        }
        EepromRecord record;
        EXPECT_EQ(local.ReadEeprom(handle, record) == FT_OK, failing != ConverterOperation::Read);
        std::int32_t port = -1;
        EXPECT_EQ(local.GetComPortNumber(handle, &port) == FT_OK,
                  failing != ConverterOperation::ComPort);
        EXPECT_EQ(port, failing == ConverterOperation::ComPort ? -1 : 5);
        record = EepromRecord{"FTDI", "FT", "Norvalt USB-Stick", "QV4X7Q2A", {}};
        EXPECT_EQ(local.ProgramEeprom(handle, record) == FT_OK,
                  failing != ConverterOperation::Program);
        // Looks at the stored state as well as the status: a refused write must leave the old
        // description in place.
        EXPECT_EQ(local.Converter(0).description,
                  failing == ConverterOperation::Program ? "USB Serial Port" : "Norvalt USB-Stick");
        EXPECT_EQ(local.Close(handle) == FT_OK, failing != ConverterOperation::Close);
        // A failed close still releases the converter, so the next scan can open it.
        EXPECT_EQ(local.OpenHandles(), 0u);
        // The close is counted even when it is the operation that fails.
        EXPECT_EQ(local.CloseCount(0), 1);
    }
}

TEST_F(InMemoryConverterBenchTest, FailureCanBeSwitchedOffAgain) {
    bench.AddConverter(Stick());
    bench.SetFailure(0, ConverterOperation::Open, true);
    FtHandle handle;
    EXPECT_NE(bench.Open(0, &handle), FT_OK);
    // The failure stays on until it is switched off. The refused open must not have left the
    // converter busy, or the next open would fail as well.
    bench.SetFailure(0, ConverterOperation::Open, false);
    EXPECT_EQ(bench.Open(0, &handle), FT_OK);
    EXPECT_EQ(bench.Close(handle), FT_OK);
}

TEST_F(InMemoryConverterBenchTest, RefusesBadIndicesHandlesAndSecondOpens) {
    bench.AddConverter(Stick());
    FtHandle handle;
    EXPECT_NE(bench.Open(1, &handle), FT_OK);
    EXPECT_NE(bench.Open(-1, &handle), FT_OK);
    EXPECT_NE(bench.Open(0, nullptr), FT_OK);
    // Neither the index past the end nor the negative one may write to the handle.
    EXPECT_EQ(handle, FtHandle{});

    handle = OpenOrFail(0);
    FtHandle second;
    EXPECT_NE(bench.Open(0, &second), FT_OK) << "a converter is busy while it is open";
    EXPECT_EQ(bench.Close(handle), FT_OK);

    EepromRecord record;
    std::int32_t port = -1;
    EXPECT_NE(bench.Close(handle), FT_OK) << "closed twice";
    EXPECT_NE(bench.ReadEeprom(handle, record), FT_OK);
    EXPECT_NE(bench.GetComPortNumber(FtHandle{}, &port), FT_OK);
    // The second close, the read through the closed handle and the port query with a default
    // handle make 3. The second close is not charged to the converter, whose CloseCount stays 1.
    EXPECT_EQ(bench.InvalidHandleCalls(), 3);
    EXPECT_EQ(bench.CloseCount(0), 1);
}

// The stand-in libraries' record (ConverterRecordTransfer), as the vendor's DLL takes it.
TEST(ConverterRecordTransfer, RefusesAnUnusableRecordWithoutTouchingIt) {
    ConverterState state = Stick();
    // Each entry spoils one thing in an otherwise usable record, so a refusal can be traced to
    // that one check. Lambdas without captures convert to the plain function pointer.
    const struct {
        const char* what;
        void (*spoil)(FT_PROGRAM_DATA&);
    } cases[] = {
        {"null Manufacturer", [](FT_PROGRAM_DATA& r) { r.Manufacturer = nullptr; }},
        {"null ManufacturerId", [](FT_PROGRAM_DATA& r) { r.ManufacturerId = nullptr; }},
        {"null Description", [](FT_PROGRAM_DATA& r) { r.Description = nullptr; }},
        {"null SerialNumber", [](FT_PROGRAM_DATA& r) { r.SerialNumber = nullptr; }},
        {"Signature1", [](FT_PROGRAM_DATA& r) { r.Signature1 = 1; }},
        {"Signature2", [](FT_PROGRAM_DATA& r) { r.Signature2 = 0; }},
        {"old version", [](FT_PROGRAM_DATA& r) { r.Version = 4; }},
    };
    for (const auto& c : cases) {
        SeparateRecordBuffers buffers;
        c.spoil(buffers.record);
        EXPECT_NE(FillRecordFromState(state, &buffers.record), FT_OK) << c.what;
        EXPECT_NE(TakeStateFromRecord(&buffers.record, state), FT_OK) << c.what;
        // The buffers start zeroed, so a zero VendorId and an empty description show that the
        // refused read wrote nothing before it gave up.
        EXPECT_EQ(buffers.record.VendorId, 0) << c.what;
        EXPECT_EQ(buffers.description[0], '\0') << c.what;
    }
    EXPECT_NE(FillRecordFromState(state, nullptr), FT_OK);
    // The same state went through all seven refused takes, so its serial shows that none of them
    // stored anything.
    EXPECT_EQ(state.serialNumber, "FT4X7Q2A");
    SeparateRecordBuffers buffers;
    ASSERT_EQ(FillRecordFromState(state, &buffers.record), FT_OK);
    EXPECT_EQ(buffers.record.Version, 5u) << "the caller's header stays";
}

// The EEPROM may hold more than the caller's buffers (another chip, a damaged EEPROM): the read
// cuts every string to its buffer and terminates it.
TEST(ConverterRecordTransfer, ReadCutsOverlongStringsToTheCallersBuffers) {
    ConverterState state = Stick();
    // 100 characters overrun every buffer: 32 for the manufacturer, 16 for its id, 64 for the
    // description and 16 for the serial number.
    state.manufacturer = std::string(100, 'M');
    state.manufacturerId = std::string(100, 'I');
    state.description = std::string(100, 'D');
    state.serialNumber = std::string(100, 'S');
    SeparateRecordBuffers buffers;
    ASSERT_EQ(FillRecordFromState(state, &buffers.record), FT_OK);
    // Filled to the contracted sizes without a terminator; the spare byte stays zero.
    EXPECT_EQ(std::string(buffers.record.Manufacturer), std::string(32, 'M'));
    // Building a std::string reads up to the first zero byte, so the exact length also proves that
    // the spare byte behind the 16 characters was not overwritten.
    EXPECT_EQ(std::string(buffers.record.ManufacturerId), std::string(16, 'I'));
    EXPECT_EQ(std::string(buffers.record.Description), std::string(64, 'D'));
    EXPECT_EQ(std::string(buffers.record.SerialNumber), std::string(16, 'S'));
}

TEST_F(InMemoryConverterBenchTest, ProgramStoresStringsAndScalarFields) {
    bench.AddConverter(Stick());
    FtHandle handle = OpenOrFail(0);
    EepromRecord record;
    // Programming takes the whole record, so it is read first and then changed; that is how
    // MaxPower is still 100 at the end.
    ASSERT_EQ(bench.ReadEeprom(handle, record), FT_OK);
    record.manufacturer = "Quarnefeld";
    record.manufacturerId = "QV";
    record.description = "Norvalt Tastkonsole";
    // Swaps the first two characters only: FT4X7Q2A becomes QV4X7Q2A.
    record.serialNumber.replace(0, 2, "QV");
    record.fields[Ft232rField::InvertDTR] = 1;
    record.fields[Ft232rField::Cbus1] = 4;
    record.fields[Ft232rField::RemoteWakeup] = 1;

    ASSERT_EQ(bench.ProgramEeprom(handle, record), FT_OK);
    EXPECT_EQ(bench.Close(handle), FT_OK);

    const ConverterState& stored = bench.Converter(0);
    EXPECT_EQ(stored.manufacturer, "Quarnefeld");
    EXPECT_EQ(stored.manufacturerId, "QV");
    EXPECT_EQ(stored.description, "Norvalt Tastkonsole");
    EXPECT_EQ(stored.serialNumber, "QV4X7Q2A");
    EXPECT_EQ(stored.eeprom.InvertDTR, 1);
    EXPECT_EQ(stored.eeprom.Cbus1, 4);
    EXPECT_EQ(stored.eeprom.RemoteWakeup, 1);
    EXPECT_EQ(stored.eeprom.MaxPower, 100);
    EXPECT_EQ(stored.eeprom.Manufacturer, nullptr) << "no caller pointer is kept";
    // The COM port is no part of the EEPROM record, so programming must leave it as it was.
    EXPECT_EQ(stored.comPort, 5);
    EXPECT_EQ(bench.ProgrammedCount(0), 1);
}

TEST_F(InMemoryConverterBenchTest, ProgramRefusesWhatDoesNotFitAndKeepsTheEeprom) {
    // Every string fits its own buffer; it is the sums that are too long. The first case has 10 +
    // 31 = 41 for the pair but only 44 for all three, the second has 40 for the pair and 20 + 20 +
    // 7 = 47 for all three, so the two cases test different sums.
    const struct {
        const char* what;
        std::string manufacturer, description, serial;
    } cases[] = {
        {"manufacturer + description 41", "Quarnefeld", std::string(31, 'D'), "QV1"},
        {"all three 47", std::string(20, 'M'), std::string(20, 'D'), "QV12345"},
    };
    for (const auto& c : cases) {
        InMemoryConverterBench local;
        local.AddConverter(Stick());
        FtHandle handle;
        ASSERT_EQ(local.Open(0, &handle), FT_OK);
        EepromRecord record;
        ASSERT_EQ(local.ReadEeprom(handle, record), FT_OK);
        record.manufacturer = c.manufacturer;
        record.description = c.description;
        record.serialNumber = c.serial;
        // Changed along with the strings to show that a refusal is all or nothing: Cbus0 must
        // still be 3 afterwards.
        record.fields[Ft232rField::Cbus0] = 9;
        EXPECT_NE(local.ProgramEeprom(handle, record), FT_OK) << c.what;
        EXPECT_EQ(local.Converter(0).description, "USB Serial Port") << c.what;
        EXPECT_EQ(local.Converter(0).eeprom.Cbus0, 3) << c.what;
        EXPECT_EQ(local.ProgrammedCount(0), 0) << c.what;
        EXPECT_EQ(local.Close(handle), FT_OK);
    }
}

TEST(ConverterRecordTransfer, ProgramRefusesAStringWithoutTerminator) {
    ConverterState state = Stick();
    SeparateRecordBuffers buffers;
    ASSERT_EQ(FillRecordFromState(state, &buffers.record), FT_OK);
    // Filling the buffer is allowed (its spare byte ends it); running on through that byte is not.
    std::memset(buffers.record.SerialNumber, 'Q', 17);
    EXPECT_NE(TakeStateFromRecord(&buffers.record, state), FT_OK);
    EXPECT_EQ(state.serialNumber, "FT4X7Q2A");
    // Index 16 is the spare byte. With it zero again, the 16 characters before it are a serial of
    // full length and are accepted.
    buffers.record.SerialNumber[16] = '\0';
    EXPECT_EQ(TakeStateFromRecord(&buffers.record, state), FT_OK);
    EXPECT_EQ(state.serialNumber, std::string(16, 'Q'));
}

// Our record with a string past its limit never reaches the converter.
TEST_F(InMemoryConverterBenchTest, ProgramRefusesAStringPastItsLimit) {
    bench.AddConverter(Stick());
    FtHandle handle = OpenOrFail(0);
    EepromRecord record;
    ASSERT_EQ(bench.ReadEeprom(handle, record), FT_OK);
    // One more than the 16 characters a serial number may have. Here the exact status matters, not
    // just that the call fails.
    record.serialNumber = std::string(17, 'Q');
    EXPECT_EQ(bench.ProgramEeprom(handle, record), ft_status::kInvalidParameter);
    EXPECT_EQ(bench.Converter(0).serialNumber, "FT4X7Q2A");
    EXPECT_EQ(bench.ProgrammedCount(0), 0);
    EXPECT_EQ(bench.Close(handle), FT_OK);
}

// The serial as the device list gives it, by index and without opening. It can differ from
// bench.Converter(index).serialNumber, which is what the EEPROM holds.
std::string Listed(InMemoryConverterBench& bench, std::uint32_t index) {
    std::string serial;
    EXPECT_EQ(bench.GetDeviceSerialNumber(index, serial), FT_OK);
    return serial;
}

// Programs converter `index` with `serial` and `description` in place of its own.
void ProgramStrings(InMemoryConverterBench& bench, std::int32_t index, const char* serial,
                    const char* description) {
    // A failed ASSERT leaves only this helper, not the test that called it. The handle is closed
    // at the end because a converter can be opened only once at a time, and the tests call this
    // repeatedly.
    FtHandle handle;
    ASSERT_EQ(bench.Open(index, &handle), FT_OK);
    EepromRecord record;
    ASSERT_EQ(bench.ReadEeprom(handle, record), FT_OK);
    record.serialNumber = serial;
    record.description = description;
    ASSERT_EQ(bench.ProgramEeprom(handle, record), FT_OK);
    EXPECT_EQ(bench.Close(handle), FT_OK);
}

TEST_F(InMemoryConverterBenchTest, ListsEachConverterAsPluggedInUntilItIsPluggedInAgain) {
    bench.AddConverter(Stick());
    ProgramStrings(bench, 0, "QV4X7Q2A", "Norvalt USB-Stick");
    EXPECT_EQ(bench.Converter(0).serialNumber, "QV4X7Q2A");
    EXPECT_EQ(Listed(bench, 0), "FT4X7Q2A");
    // Holds the serial and description from before the first write; the second write below must
    // not replace them with those of the first.
    EXPECT_EQ(bench.Converter(0).pluggedInAs,
              (PluggedInDescriptors{"FT4X7Q2A", "USB Serial Port"}));
    // A second write does not change what it was plugged in with.
    ProgramStrings(bench, 0, "QV4X7Q2B", "Norvalt USB-Stick");
    EXPECT_EQ(Listed(bench, 0), "FT4X7Q2A");

    // With this switch the list follows the EEPROM at once. It is turned off again before the
    // replug, so that the new serial after it is due to the replug alone.
    bench.SetListing({.listsCurrentSerial = true});
    EXPECT_EQ(Listed(bench, 0), "QV4X7Q2B");
    bench.SetListing({});
    bench.Replug(0);
    EXPECT_EQ(Listed(bench, 0), "QV4X7Q2B");

    // Written back to what it was plugged in with, it lists as it is.
    ProgramStrings(bench, 0, "FT4X7Q2A", "USB Serial Port");
    // Since the replug the converter counts as plugged in with QV4X7Q2B, so even its very first
    // serial is now a change that the list does not show.
    EXPECT_EQ(Listed(bench, 0), "QV4X7Q2B");
    ProgramStrings(bench, 0, "QV4X7Q2B", "Norvalt USB-Stick");
    // Serial and description both match what it was plugged in with, so there is no difference
    // left to remember.
    EXPECT_EQ(bench.Converter(0).pluggedInAs, std::nullopt);

    // Plugging in (again) starts from what it holds.
    ProgramStrings(bench, 0, "QV4X7Q2A", "Norvalt USB-Stick");
    // The copy handed over was last listed as QV4X7Q2B. Listing QV4X7Q2A proves that SetConverters
    // drops the remembered descriptors and starts from the EEPROM.
    bench.SetConverters({bench.Converter(0)});
    EXPECT_EQ(Listed(bench, 0), "QV4X7Q2A");
}

TEST_F(InMemoryConverterBenchTest, ListsAConverterWhosePortIsOpenWithoutSerialWhenAsked) {
    bench.AddConverter(Stick());
    bench.AddConverter(Converter("A9K2L7PX", "FT232R USB UART", std::nullopt));
    // The port is named by its COM number, not by the converter's index. The second converter has
    // no port and must keep its serial throughout.
    bench.SetComPortOpen(5, true);
    EXPECT_EQ(Listed(bench, 0), "FT4X7Q2A") << "only when asked";
    bench.SetListing({.openPortListsNoSerial = true});
    EXPECT_EQ(Listed(bench, 0), "");
    EXPECT_EQ(Listed(bench, 1), "A9K2L7PX");
    // The listing switch stays on; closing the port alone brings the serial back.
    bench.SetComPortOpen(5, false);
    EXPECT_EQ(Listed(bench, 0), "FT4X7Q2A");
}

TEST_F(InMemoryConverterBenchTest, APulledOutConverterLeavesTheOthersMovedUp) {
    bench.AddConverter(Stick());
    bench.AddConverter(Converter("A9K2L7PX", "FT232R USB UART", 6));
    bench.AddConverter(Converter("FTB3M9QZ", "USB Serial Port", 7));
    FtHandle first = OpenOrFail(0);
    FtHandle last = OpenOrFail(2);
    // Both handles are open at this point. The one of the removed converter must go dead, while
    // the other must follow its converter from index 2 to index 1: an index holds only until the
    // next removal, a handle beyond it.
    bench.RemoveConverter(0);
    ASSERT_EQ(bench.ConverterCount(), 2u);
    EXPECT_EQ(Listed(bench, 0), "A9K2L7PX");
    EepromRecord record;
    EXPECT_NE(bench.ReadEeprom(first, record), FT_OK);
    ASSERT_EQ(bench.ReadEeprom(last, record), FT_OK);
    EXPECT_EQ(record.serialNumber, "FTB3M9QZ");
    EXPECT_EQ(bench.IndexOfHandle(last), 1u);
    EXPECT_NE(bench.Close(first), FT_OK);
    EXPECT_EQ(bench.Close(last), FT_OK);
    // The close of the removed converter failed, yet nothing is open: its handle went with the
    // converter.
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

TEST_F(InMemoryConverterBenchTest, HandleOfARemovedConverterFails) {
    bench.AddConverter(Stick());
    bench.AddConverter(Stick());
    FtHandle handle = OpenOrFail(1);
    // Replaces the whole list while a handle is open. The new converter equals the old ones, but
    // the handle must not pass over to it.
    bench.SetConverters({Stick()});
    EepromRecord record;
    EXPECT_NE(bench.ReadEeprom(handle, record), FT_OK);
    EXPECT_NE(bench.Close(handle), FT_OK);
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

}  // namespace

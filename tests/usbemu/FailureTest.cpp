// A converter that stalls a request makes the libftdi call that sends it fail; one pulled out
// in the middle fails the next call, and nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "EmulatedUsbBus.h"
#include "Ft232rChip.h"
#include "FtdiTestSupport.h"

namespace {

// Makes converters fail in set ways and checks what libftdi's calls return. A stall is set up
// before plugging in: the converter answers the given request succeedFirst times and then refuses
// it, and the bus's log of requests shows whether that happened at the right one. The later tests
// break the release of the interface or unplug the converter while a context has it open. The log
// stays readable after unplugging, which is how a test sees that nothing more arrived.
struct FailureCase {
    const char* name;
    FailingRequest failing;
    // The libftdi call on an open converter, its result with the stall.
    std::function<int(ftdi_context*)> call;
    int result;
};

void PrintTo(const FailureCase& failureCase, std::ostream* out) {
    *out << failureCase.name;
}

int ReadEeprom(ftdi_context* ftdi) {
    return ftdi_read_eeprom(ftdi);
}

int ReadChipId(ftdi_context* ftdi) {
    // The ID is dropped; only the result matters to the cases.
    unsigned id = 0;
    return ftdi_read_chipid(ftdi, &id);
}

int WriteEeprom(ftdi_context* ftdi) {
    // Each step needs the one before: decoding works on the words just read, and building lays out
    // the decoded fields as the image to write. 99 is no case's expected result, so a failure on
    // the way cannot pass for the stalled write.
    if (ftdi_read_eeprom(ftdi) != 0 || ftdi_eeprom_decode(ftdi, 0) != 0 ||
        ftdi_eeprom_build(ftdi) < 0)
        return 99;
    return ftdi_write_eeprom(ftdi);
}

int PollModemStatus(ftdi_context* ftdi) {
    unsigned short status = 0;
    return ftdi_poll_modem_status(ftdi, &status);
}

// The number beside a request is how many are answered first. A word takes one request, so 10 lets
// words 0 to 9 through and stalls the eleventh, and 1 lets the first of the chip ID's two words
// through. Baudrate has 1 because opening already sets a baud rate; with 0 the open itself would
// fail.
const FailureCase kFailureCases[] = {
    {"EepromRead", {ftdi_request::kReadEeprom, 0}, ReadEeprom, -1},
    {"EepromReadAfterTenWords", {ftdi_request::kReadEeprom, 10}, ReadEeprom, -1},
    {"ChipIdRead", {ftdi_request::kReadEeprom, 0}, ReadChipId, -1},
    {"ChipIdSecondWord", {ftdi_request::kReadEeprom, 1}, ReadChipId, -1},
    {"EepromWrite", {ftdi_request::kWriteEeprom, 0}, WriteEeprom, -1},
    {"EepromWriteAfterThreeWords", {ftdi_request::kWriteEeprom, 3}, WriteEeprom, -1},
    // ftdi_write_eeprom hands on the error of the latency call it starts with.
    {"LatencyBeforeWriting", {ftdi_request::kSetLatencyTimer, 0}, WriteEeprom, -2},
    {"ModemStatus", {ftdi_request::kPollModemStatus, 0}, PollModemStatus, -1},
    {"Baudrate",
     {ftdi_request::kBaudRate, 1},
     [](ftdi_context* ftdi) { return ftdi_set_baudrate(ftdi, 115200); },
     -2},
};

class UsbemuStalledRequest : public testing::TestWithParam<FailureCase> {
protected:
    CEmulatedUsbBus bus;
};

TEST_P(UsbemuStalledRequest, FailsTheLibftdiCallThatSendsIt) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("STALL001"));
    converter.failingRequests.push_back(GetParam().failing);
    const CEmulatedUsbBus::ConverterId id = bus.Plug(converter);

    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0) << ftdi_get_error_string(ftdi.get());
    EXPECT_EQ(GetParam().call(ftdi.get()), GetParam().result);
    // The stall ends only the one call; the converter stays usable and closes normally.
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), 0);

    // Answered as often as asked for, then stalled.
    unsigned answered = 0;
    unsigned stalled = 0;
    // The log also holds what was sent while opening, so Baudrate counts one answered request from
    // there and one stalled from its own call.
    for (const ReceivedRequest& request : bus.Requests(id)) {
        // Standard requests have numbers of their own that overlap with the vendor ones:
        // SET_CONFIGURATION is 9, as is setting the latency timer. Without the vendor check they
        // would be counted too.
        if (request.setup.request != GetParam().failing.request || !request.setup.IsVendor())
            continue;
        if (request.stalled)
            ++stalled;
        else
            EXPECT_EQ(stalled, 0U) << "answered after a stall";
        answered += request.stalled ? 0 : 1;
    }
    EXPECT_EQ(answered, GetParam().failing.succeedFirst);
    // Exactly one: libftdi gives up at the first stall and does not send the request again.
    EXPECT_EQ(stalled, 1U);
}

INSTANTIATE_TEST_SUITE_P(Requests, UsbemuStalledRequest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

class UsbemuConverterTrouble : public testing::Test {
protected:
    CEmulatedUsbBus bus;
};

TEST_F(UsbemuConverterTrouble, AStalledResetFailsTheOpen) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("NOOPEN01"));
    converter.failingRequests.push_back({ftdi_request::kReset, 0});
    bus.Plug(converter);
    const FtdiOwner ftdi = NewFtdi();
    // -6 is ftdi_usb_open's result for a failed reset, which is part of opening.
    EXPECT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), -6);
}

TEST_F(UsbemuConverterTrouble, AFailingReleaseFailsTheClose) {
    EmulatedFt232r converter = Pluggable(BenchFt232r("NOCLOSE1"));
    converter.releaseFails = true;
    bus.Plug(converter);
    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0);
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), -1);
}

TEST_F(UsbemuConverterTrouble, PulledOutBetweenCallsTheNextCallsFail) {
    const CEmulatedUsbBus::ConverterId id = bus.Plug(Pluggable(BenchFt232r("GONE0001")));
    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0);
    ASSERT_EQ(ftdi_read_eeprom(ftdi.get()), 0);

    bus.Unplug(id);
    // Counted after unplugging, so any request logged from here on would have reached a missing
    // converter.
    const std::size_t asked = bus.Requests(id).size();
    EXPECT_EQ(ftdi_read_eeprom(ftdi.get()), -1);
    unsigned chipId = 0;
    EXPECT_EQ(ftdi_read_chipid(ftdi.get(), &chipId), -1);
    EXPECT_EQ(ftdi_usb_reset(ftdi.get()), -1);
    // Closing has to release the interface, which fails once the converter is gone.
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), -1);
    EXPECT_EQ(bus.Requests(id).size(), asked) << "a request reached a converter that is gone";

    EXPECT_FALSE(bus.Plugged(id));
    // A new context, because the old one's libusb listed the bus while the converter was still
    // there.
    const FtdiOwner fresh = NewFtdi();
    EXPECT_EQ(FoundConverters(fresh.get()).Count(), 0);
    EXPECT_EQ(ftdi_usb_open(fresh.get(), 0x0403, 0x6001), -3);
}

TEST_F(UsbemuConverterTrouble, PulledOutDuringAReadTheReadFails) {
    const CEmulatedUsbBus::ConverterId id = bus.Plug(Pluggable(BenchFt232r("GONE0002")));
    const FtdiOwner ftdi = NewFtdi();
    ASSERT_EQ(ftdi_usb_open(ftdi.get(), 0x0403, 0x6001), 0);

    // Reads go on until one fails; the converter is pulled out while they run.
    std::atomic<int> lastResult{0};
    std::thread reader([&] {
        // The limit lets the thread end even if no read ever fails; lastResult then stays 0 and
        // the test fails instead of hanging.
        for (int round = 0; round < 1000 && lastResult.load() == 0; ++round)
            lastResult.store(ftdi_read_eeprom(ftdi.get()));
    });
    // A whole read is 64 requests, one for each word, so more than 60 means that reading has begun
    // in earnest.
    const bool underWay = Eventually([&] { return bus.Requests(id).size() > 60; });
    bus.Unplug(id);
    reader.join();
    // Checked only after the join: leaving the test with the thread still running would end the
    // whole program. Until the join, the context belongs to the reader alone.
    EXPECT_TRUE(underWay);
    EXPECT_EQ(lastResult.load(), -1);
    EXPECT_EQ(ftdi_usb_close(ftdi.get()), -1);
}

TEST_F(UsbemuConverterTrouble, AnotherConverterGoesOnWhenOneIsPulledOut) {
    const CEmulatedUsbBus::ConverterId gone = bus.Plug(Pluggable(BenchFt232r("GONE0003")));
    bus.Plug(Pluggable(BenchFt232r("STAYS001")));
    const FtdiOwner first = NewFtdi();
    const FtdiOwner second = NewFtdi();
    // Both have the same IDs, so the serial number picks the converter. Each needs its own
    // context, as a context holds one open device.
    ASSERT_EQ(ftdi_usb_open_desc(first.get(), 0x0403, 0x6001, nullptr, "GONE0003"), 0);
    ASSERT_EQ(ftdi_usb_open_desc(second.get(), 0x0403, 0x6001, nullptr, "STAYS001"), 0);
    bus.Unplug(gone);
    EXPECT_EQ(ftdi_read_eeprom(first.get()), -1);
    EXPECT_EQ(ftdi_read_eeprom(second.get()), 0);
    ftdi_usb_close(first.get());
    EXPECT_EQ(ftdi_usb_close(second.get()), 0);
}

}  // namespace

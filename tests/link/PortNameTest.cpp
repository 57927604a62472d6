// A port's name: what is taken as one, which names are COMn and their n, what a driver is
// handed, and the order names keep as keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "PortName.h"
#include "TestPortNames.h"

namespace {

TEST(PortName, NoPortIsEmpty) {
    const PortName none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Text(), "");
    EXPECT_EQ(none.ComNumber(), std::nullopt);
    EXPECT_EQ(none.DeviceName(), L"");
    EXPECT_EQ(none, PortName());
}

// Untrusted text (a journal line, the list): what is kept as a name, as it was given, and which
// of those are COMn.
TEST(PortName, TextIsTakenAsGivenAndCOMnIsKnownByItsNumber) {
    const struct {
        std::string text;
        bool taken;
        std::optional<std::int32_t> comNumber;
    } cases[] = {
        {"COM7", true, 7},
        {"COM1", true, 1},
        {"COM255", true, 255},
        {"COM2147483647", true, 2147483647},
        // Windows takes COM names in any case; the text stays as it was written.
        {"com7", true, 7},
        {"Com12", true, 12},
        {"cOM3", true, 3},
        // Names, but not COMn: Windows numbers its ports from 1, without leading zeros, and no
        // number past the 32-bit range is one.
        {"COM", true, std::nullopt},
        {"COM0", true, std::nullopt},
        {"COM07", true, std::nullopt},
        {"COM-1", true, std::nullopt},
        {"COM+1", true, std::nullopt},
        {"COM2147483648", true, std::nullopt},
        {"COM99999999999", true, std::nullopt},
        {"COM7a", true, std::nullopt},
        {"XCOM7", true, std::nullopt},
        {"CON7", true, std::nullopt},
        {"/dev/ttyUSB0", true, std::nullopt},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", true, std::nullopt},
        {std::string(255, 'p'), true, std::nullopt},
        // No port's name at all.
        {"", false, std::nullopt},
        {std::string(256, 'p'), false, std::nullopt},
        {"COM 7", false, std::nullopt},
        {" COM7", false, std::nullopt},
        {"COM7\n", false, std::nullopt},
        {std::string("COM\0"
                     "7",
                     5),
         false, std::nullopt},
        {"/dev/tty\xc3\xa4", false, std::nullopt},
        {"COM\x7f", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const std::optional<PortName> port = PortName::FromText(c.text);
        ASSERT_EQ(port.has_value(), c.taken);
        if (!port) continue;
        EXPECT_FALSE(port->IsEmpty());
        EXPECT_EQ(port->Text(), c.text);
        EXPECT_EQ(port->WideText(), std::wstring(c.text.begin(), c.text.end()));
        EXPECT_EQ(port->ComNumber(), c.comNumber);
    }
}

TEST(PortName, ANumberMakesCOMnOrNoPort) {
    const struct {
        std::int64_t number;
        const char* text;  // empty: no port
    } cases[] = {
        {7, "COM7"},      {1, "COM1"},     {2147483647, "COM2147483647"},
        {0, ""},          {-1, ""},        {-7, ""},
        {2147483648, ""}, {INT64_MIN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const PortName port = PortName::FromComNumber(c.number);
        EXPECT_EQ(port.Text(), c.text);
        EXPECT_EQ(port.IsEmpty(), std::string(c.text).empty());
        if (!port.IsEmpty()) {
            EXPECT_EQ(port.ComNumber(), c.number);
            EXPECT_EQ(PortName::FromText(c.text), port) << "the same name as from its text";
        }
    }
}

TEST(PortName, DriversAreHandedTheWindowsDeviceNameOrThePath) {
    EXPECT_EQ(Com(7).DeviceName(), L"\\\\.\\COM7");
    EXPECT_EQ(NamedPort("com12").DeviceName(), L"\\\\.\\com12");
    EXPECT_EQ(NamedPort("/dev/ttyUSB0").DeviceName(), L"/dev/ttyUSB0");
    EXPECT_EQ(NamedPort("/tmp/pelvaro/com3").DeviceName(), L"/tmp/pelvaro/com3");
}

// Names are keys by their text: "com7" is not "COM7", and none sorts before any name.
TEST(PortName, EqualAndOrderedByTheirText) {
    EXPECT_EQ(Com(7), NamedPort("COM7"));
    EXPECT_NE(Com(7), NamedPort("com7"));
    EXPECT_NE(Com(7), Com(8));
    EXPECT_LT(PortName(), Com(1));
    EXPECT_LT(Com(1), Com(2));
    EXPECT_LT(NamedPort("/dev/ttyUSB0"), Com(1));
}

}  // namespace

#pragma once
// What recognises one device kind on a serial line, as one record in the manner of a driver's
// table row: the line its port is set to, and the probe with the rule that accepts its answer.
// A kind's protocol file defines its record; the table of device kinds names it, and the link
// runs it in the opening procedure that every kind shares (port search, settings, drain, put
// back and farewell on failure).
#include <cstdint>

#include "PortSettings.h"
#include "Result.h"

class CSerialPort;

// The four line values a handshake chooses; everything else of the port stays as found.
struct LineChoice {
    std::uint32_t baudRate;
    std::uint8_t byteSize;
    Parity parity;
    StopBits stopBits;
};

struct DeviceHandshake {
    // The line the port is set to before the probe, from the link's record where the kind
    // takes its settings from there.
    LineChoice (*line)(const CSerialPort& link);
    // Sends the probe on the open port, set to `line` and drained, under the link's lock, and
    // applies the answer rule: S_OK when the device answered as this kind does (and whatever
    // the kind does after its answer went well); E_FAIL otherwise, and the opening then puts the
    // port back and says goodbye.
    HRESULT (*probe)(CSerialPort& link, const LineChoice& line);
};

// The shipped kinds' handshakes, each defined in its protocol's file.
extern const DeviceHandshake kStickHandshake;       // StickLink.cpp
extern const DeviceHandshake kHandUnitHandshake;    // HandUnitLink.cpp
extern const DeviceHandshake kConfigToolHandshake;  // ConfigToolLink.cpp

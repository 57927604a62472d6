#pragma once
// The least time an identification or a scan can take: the pauses and time-outs that the link's
// own timing rules put into it, on any machine. Written from the constants of CSerialPort, so the
// floors follow them should they ever change.
#include <cstdint>

#include "SerialPort.h"

namespace perf {

using Ms = std::uint64_t;

// An exchange that gets no answer: the pause after sending, then every receive attempt reads
// the empty line until it gives up, and pauses before the next attempt.
inline constexpr Ms kUnansweredExchangeMs =
    Ms{CSerialPort::kPauseAfterSendMs} +
    Ms{CSerialPort::kReceiveAttempts} *
        (Ms{CSerialPort::kIdleReadsToGiveUp} * CSerialPort::kPauseAfterNothingMs +
         CSerialPort::kPauseAfterNoAnswerMs);

// A connect on one port whose handshake fails: the exchange, then the search's final pause.
inline constexpr Ms kFailedConnectMs =
    kUnansweredExchangeMs + CSerialPort::kPauseAfterFailedSearchMs;

// A connect on a port that cannot be opened: only the search's final pause.
inline constexpr Ms kUnopenedConnectMs = CSerialPort::kPauseAfterFailedSearchMs;

// A stick answer has a fixed size, so it is whole at the first read after the pause after
// sending (a device that answers at once).
inline constexpr Ms kStickAnswerMs = CSerialPort::kPauseAfterSendMs;

// Hand-unit and configuration-tool frames carry their size in the second byte: the receiver
// reads the two header bytes first and pauses once after data before it reads the rest.
inline constexpr Ms kSizedAnswerMs =
    Ms{CSerialPort::kPauseAfterSendMs} + CSerialPort::kPauseAfterDataMs;

// What sits behind a port, as far as the floor is concerned.
enum class Behind { Stick, HandUnit, ConfigTool, Silent, Unopenable, NoPort };

// IdentifyDeviceOnPort asks in this order: stick, stick, hand unit, configuration tool; every
// kind that does not answer costs a failed connect.
constexpr Ms IdentificationFloorMs(Behind behind) {
    switch (behind) {
        case Behind::Stick:
            return kStickAnswerMs;
        case Behind::HandUnit:
            return 2 * kFailedConnectMs + kSizedAnswerMs;
        case Behind::ConfigTool:
            return 3 * kFailedConnectMs + kSizedAnswerMs;
        case Behind::Silent:
            return 4 * kFailedConnectMs;
        case Behind::Unopenable:
            return 4 * kUnopenedConnectMs;
        case Behind::NoPort:
            return 0;  // refused before the link is asked
    }
    return 0;
}

// The scan pauses this long through the view before each converter's row. Its floor is these
// pauses plus the slowest port's identification, since the ports are identified side by side.
inline constexpr Ms kScanPausePerConverterMs = 50;

}  // namespace perf

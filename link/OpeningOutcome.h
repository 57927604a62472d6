#pragma once
// How one opening of a port ended: the device answered its handshake, or why it did not. Support
// reads it in the console report; the dialog never shows it.
#include <cstdint>
#include <optional>
#include <string>

#include "PortDriver.h"

enum class OpeningEnd : std::uint8_t {
    Answered,             // the device passed the handshake
    PortNotOpened,        // the driver could not open the port (with the system's error)
    LineRefused,          // the driver refused the time-outs or line settings (system error)
    TransferFailed,       // a read or write failed, or a write never got out (system error)
    NoAnswer,             // nothing came back
    AnswerNotUnderstood,  // bytes came back, but no answer of the kind looked for
    Aborted,              // the abort flag ended it
    Excluded,             // the port is among the link's excluded ones: not opened
};

struct OpeningOutcome {
    OpeningOutcome() = default;
    explicit OpeningOutcome(OpeningEnd ending) : end(ending) {}

    OpeningEnd end = OpeningEnd::NoAnswer;
    // The operating system's error number and its own words for it, where one caused it, and
    // what that failure means (the words people read are chosen from both where they read them).
    std::optional<std::uint32_t> systemError;
    std::wstring systemErrorText;
    PortFault fault = PortFault::Other;

    bool operator==(const OpeningOutcome&) const = default;
};

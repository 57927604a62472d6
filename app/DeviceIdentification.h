#pragma once
// The identification point of the scan: which of the maker's devices sits behind a port, and
// the description that its kind requires.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "DeviceKinds.h"
#include "OpeningOutcome.h"
#include "PortName.h"
#include "Result.h"

class CSerialPort;

// Device type codes, as the table of kinds gives them; 0 is no kind's: nothing identified.
inline constexpr std::uint32_t kDeviceTypeNone = 0;
inline constexpr std::uint32_t kDeviceTypeRadioStick = TypeCodeOf("stick");
inline constexpr std::uint32_t kDeviceTypeHandUnit = TypeCodeOf("handUnit");
inline constexpr std::uint32_t kDeviceTypeConfigTool = TypeCodeOf("configTool");

// Connection attempts per port at most: each kind's, in the table's order.
inline constexpr int kIdentificationAttempts = CountIdentificationAttempts();

// One connection attempt of an identification, and how it ended.
struct IdentificationAttempt {
    PortName port;
    std::uint32_t typeCode = kDeviceTypeNone;  // the kind it asked for
    OpeningOutcome outcome;
};

class IDeviceIdentifier {
public:
    virtual ~IDeviceIdentifier() = default;
    // 0 with `type` set, or E_FAIL with `type` left as the caller put it. An empty name stands
    // for "no port" and fails at once.
    virtual HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) = 0;
    // The same, asking first for `known`, the kind this device was identified as before: when it
    // answers, nothing else is asked; otherwise every kind is asked in the table's order. An
    // identifier may ask every kind in order instead, as this default does.
    virtual HRESULT ConfirmDeviceType(const PortName& port, std::uint32_t known,
                                      std::uint32_t& type) {
        static_cast<void>(known);
        return IdentifyDeviceType(port, type);
    }
    // Callable from any thread: a running identification gives up at its next step, and every
    // later one fails. A port already open still gets its farewell before it is closed.
    virtual void Abort() = 0;
};

// Makes identifiers that each have a link of their own, so several ports can be identified at
// the same time.
class IIdentifierFactory {
public:
    // Called on the identifying thread after each connection attempt has ended.
    using AttemptNotice = std::function<void(const IdentificationAttempt&)>;

    virtual ~IIdentifierFactory() = default;
    virtual std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) = 0;
};

// The required USB description (8-bit text) for a type code, from the table of kinds; empty for
// codes without one.
std::string_view RequiredDescription(std::uint32_t type);

// Asks the device behind `port` through `link` for each kind of the table in its order and as
// often as it says (a radio stick twice, since a stick may miss the first opening; then a
// hand-held unit, then a configuration tool). The first kind that answers wins; the port is left
// closed in every case. `attemptEnded`, when given, is told after each attempt how it ended (a
// successful one after its farewell).
// With `known` (a kind of the table), that kind is asked first, as often as its row says; only
// when it does not answer are all kinds asked in order.
HRESULT IdentifyDeviceOnPort(CSerialPort& link, const PortName& port, std::uint32_t& type,
                             const IIdentifierFactory::AttemptNotice& attemptEnded = {},
                             std::uint32_t known = kDeviceTypeNone);

// The same over another table of kinds in its order (a kind the shipped table does not have,
// say): each row's handshake asked as often as its row says.
HRESULT IdentifyDeviceAmong(std::span<const DeviceKind> kinds, CSerialPort& link,
                            const PortName& port, std::uint32_t& type,
                            const IIdentifierFactory::AttemptNotice& attemptEnded = {},
                            std::uint32_t known = kDeviceTypeNone);

// The kind's name in reports and the journal, from the table of kinds ("stick", "handUnit",
// "configTool"); "none" for every other code.
const char* DeviceKindName(std::uint32_t type);

// The type code of the kind named so (a journal's or report's name); none for any other name.
std::uint32_t TypeCodeNamed(std::string_view reportName);

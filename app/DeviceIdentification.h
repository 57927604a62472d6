#pragma once
// The identification point of the scan: which of the maker's devices sits behind a COM port,
// and the description that its kind requires.
#include <cstdint>
#include <string_view>

#include "Result.h"

class CSerialPort;

// Device type codes.
inline constexpr std::uint32_t kDeviceTypeNone = 0;
inline constexpr std::uint32_t kDeviceTypeRadioStick = 1;
inline constexpr std::uint32_t kDeviceTypeHandUnit = 3;
inline constexpr std::uint32_t kDeviceTypeConfigTool = 4;

class IDeviceIdentifier {
public:
    virtual ~IDeviceIdentifier() = default;
    // 0 with `type` set, or E_FAIL with `type` left as the caller put it. A negative port number
    // stands for "no port" and fails at once.
    virtual HRESULT IdentifyDeviceType(std::int32_t portNumber, std::uint32_t& type) = 0;
};

// The required USB description (8-bit text) for a type code; empty for codes without one.
std::string_view RequiredDescription(std::uint32_t type);

// Asks the device behind COM port `portNumber` through `link`: as a radio stick (twice, since a
// stick may miss the first opening), then as a hand-held unit, then as a configuration tool. The
// first kind that answers wins; the port is left closed in every case.
HRESULT IdentifyDeviceOnPort(CSerialPort& link, std::int32_t portNumber, std::uint32_t& type);

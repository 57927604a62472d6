#pragma once
// The FT232R as its control endpoint answers: the standard requests from its descriptors, and
// FTDI's vendor requests (reset, line settings, modem status, latency timer, EEPROM words),
// with the misbehaviour a bench converter asks for. Not thread-safe; the bus's lock guards it.
#include <array>
#include <cstdint>
#include <vector>

#include "ControlTransfer.h"
#include "EmulatedFt232r.h"
#include "Ft232rUsbDescriptors.h"

// FTDI's vendor requests (libftdi's SIO_* request codes).
namespace ftdi_request {
inline constexpr std::uint8_t kReset = 0x00;
inline constexpr std::uint8_t kModemControl = 0x01;
inline constexpr std::uint8_t kFlowControl = 0x02;
inline constexpr std::uint8_t kBaudRate = 0x03;
inline constexpr std::uint8_t kLineData = 0x04;
inline constexpr std::uint8_t kPollModemStatus = 0x05;
inline constexpr std::uint8_t kEventCharacter = 0x06;
inline constexpr std::uint8_t kErrorCharacter = 0x07;
inline constexpr std::uint8_t kSetLatencyTimer = 0x09;
inline constexpr std::uint8_t kGetLatencyTimer = 0x0A;
inline constexpr std::uint8_t kBitMode = 0x0B;
inline constexpr std::uint8_t kReadPins = 0x0C;
inline constexpr std::uint8_t kReadEeprom = 0x90;
inline constexpr std::uint8_t kWriteEeprom = 0x91;
inline constexpr std::uint8_t kEraseEeprom = 0x92;
}  // namespace ftdi_request

class Ft232rChip {
public:
    explicit Ft232rChip(const EmulatedFt232r& converter);

    // None of the chip's requests carries a data stage from the host worth keeping.
    ControlAnswer Answer(const ControlSetup& setup);

    EmulatedEeprom Eeprom() const;
    const std::vector<ReceivedRequest>& Requests() const { return m_requests; }
    const Ft232rUsbDescriptors& Descriptors() const { return m_descriptors; }

private:
    struct FailureRule {
        FailingRequest request;
        unsigned answered = 0;
    };

    bool InjectedFailure(const ControlSetup& setup);
    ControlAnswer AnswerStandard(const ControlSetup& setup) const;
    ControlAnswer AnswerVendor(const ControlSetup& setup);
    void WriteWord(std::uint16_t address, std::uint16_t value);

    // 64 user words, then 64 factory words.
    std::array<std::uint16_t, kUserWordCount + kFactoryWordCount> m_words{};
    Ft232rUsbDescriptors m_descriptors;
    bool m_keepsOldContents = false;
    std::vector<FailureRule> m_failures;
    std::uint8_t m_latencyMs = 16;
    std::vector<ReceivedRequest> m_requests;
};

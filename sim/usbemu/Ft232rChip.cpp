/*
 * Answers USB control requests as the converter's chip would, from an array of EEPROM words and
 * from descriptors fixed at construction. Answer sorts requests by kind, lets the failure rules
 * act before vendor requests are handled, and logs each outcome. EEPROM writes change the words
 * but not the descriptors, so the host goes on seeing the identity the converter was plugged in
 * with.
 */
#include "Ft232rChip.h"

#include <algorithm>

#include "ChipIdWords.h"

namespace {

constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kDeviceDescriptor = 0x01;
constexpr std::uint8_t kConfigurationDescriptor = 0x02;
constexpr std::uint8_t kStringDescriptor = 0x03;

// 64 user and 64 factory words make 128, the size of m_words, so testing an address against this
// keeps it inside the array.
constexpr std::uint16_t kWordCount = kUserWordCount + kFactoryWordCount;

ControlAnswer Stall() {
    return {true, {}};
}

ControlAnswer Acknowledge() {
    return {};
}

// The reply cut to what the host asked for, as a device sends no more than wLength.
ControlAnswer Reply(const ControlSetup& setup, std::vector<std::uint8_t> bytes) {
    // A short reply is not padded. A host asking for 9 bytes of the configuration gets just its
    // header, which tells it the full length; one asking for 255 bytes of an 18-byte descriptor
    // gets 18.
    if (bytes.size() > setup.length) bytes.resize(setup.length);
    return {false, std::move(bytes)};
}

}  // namespace

Ft232rChip::Ft232rChip(const EmulatedFt232r& converter)
    : m_descriptors(UsbDescriptorsOf(converter.pluggedInImage.value_or(converter.image))),
      m_keepsOldContents(converter.keepsOldContents) {
    // Filled from `image` even when the descriptors came from `pluggedInImage`. The low byte comes
    // first: bytes 0x03, 0x04 make the word 0x0403.
    for (std::size_t word = 0; word < kUserWordCount; ++word)
        m_words[word] = static_cast<std::uint16_t>(converter.image[2 * word] |
                                                   converter.image[2 * word + 1] << 8);
    const ChipIdFactoryWords chipIdWords = converter.chipId
                                               ? FactoryWordsForChipId(*converter.chipId)
                                               : ChipIdFactoryWords{0xFFFF, 0xFFFF};
    m_words[kChipIdHighWord] = chipIdWords.word43;
    m_words[kChipIdLowWord] = chipIdWords.word44;
    for (const FailingRequest& request : converter.failingRequests) m_failures.push_back({request});
}

// Failure rules touch vendor requests alone. Requests that are neither vendor nor standard stall.
ControlAnswer Ft232rChip::Answer(const ControlSetup& setup) {
    ControlAnswer answer;
    if (setup.IsVendor())
        answer = InjectedFailure(setup) ? Stall() : AnswerVendor(setup);
    else if (setup.IsStandard())
        answer = AnswerStandard(setup);
    else
        answer = Stall();
    // Logged after answering, so the entry can tell whether the request stalled; refused requests
    // are listed too.
    m_requests.push_back({setup, answer.stalled});
    return answer;
}

// Splits the words as the constructor joined them, 0x0403 into 0x03, 0x04, and takes the factory
// words from index 64 on.
EmulatedEeprom Ft232rChip::Eeprom() const {
    EmulatedEeprom eeprom;
    for (std::size_t word = 0; word < kUserWordCount; ++word) {
        eeprom.image[2 * word] = static_cast<std::uint8_t>(m_words[word] & 0xFF);
        eeprom.image[2 * word + 1] = static_cast<std::uint8_t>(m_words[word] >> 8);
    }
    for (std::size_t word = 0; word < kFactoryWordCount; ++word)
        eeprom.factoryWords[word] = m_words[kUserWordCount + word];
    return eeprom;
}

// Counts as it checks, so it must run once per request. With `succeedFirst` 2 the first two
// matching requests pass and the third and later ones fail; with 0 the first already fails. The
// loop does not stop at a failure, so other rules for the same request keep counting, and the one
// with the smallest allowance decides.
bool Ft232rChip::InjectedFailure(const ControlSetup& setup) {
    bool fails = false;
    for (FailureRule& rule : m_failures) {
        if (rule.request.request != setup.request) continue;
        if (rule.answered < rule.request.succeedFirst)
            ++rule.answered;
        else
            fails = true;
    }
    return fails;
}

ControlAnswer Ft232rChip::AnswerStandard(const ControlSetup& setup) const {
    if (!setup.ToHost()) return Acknowledge();  // set configuration, features: nothing to keep
    switch (setup.request) {
        case kGetStatus: {
            // Bit 6 of the configuration's attributes means self-powered, and the status reports
            // it in bit 0: 0xC0 gives the bytes 1, 0 and 0xA0 gives 0, 0.
            const bool selfPowered = (m_descriptors.configAttributes & 0x40) != 0;
            return Reply(setup, {static_cast<std::uint8_t>(selfPowered ? 1 : 0), 0});
        }
        case kGetConfiguration:
            // Configuration 1 is reported whatever the host has set, as setting one is
            // acknowledged but not stored.
            return Reply(setup, {1});
        case kGetDescriptor: {
            // The high byte of wValue is the descriptor type and the low byte its index: 0x0302
            // asks for string 2.
            const auto type = static_cast<std::uint8_t>(setup.value >> 8);
            const auto index = static_cast<std::uint8_t>(setup.value & 0xFF);
            if (type == kDeviceDescriptor) return Reply(setup, m_descriptors.device);
            if (type == kConfigurationDescriptor && index == 0)
                return Reply(setup, m_descriptors.configuration);
            // The index is checked before the table is read; an empty entry stalls like one past
            // the end.
            if (type == kStringDescriptor && index < m_descriptors.strings.size() &&
                !m_descriptors.strings[index].empty())
                return Reply(setup, m_descriptors.strings[index]);
            return Stall();
        }
        default:
            return Stall();
    }
}

ControlAnswer Ft232rChip::AnswerVendor(const ControlSetup& setup) {
    using namespace ftdi_request;
    // Split by direction first, so a known code sent the wrong way, such as an EEPROM read towards
    // the device, stalls like an unknown one.
    if (setup.ToHost()) {
        switch (setup.request) {
            case kPollModemStatus:
                // Idle line: CTS, DSR, RI and DCD inactive; transmitter empty.
                return Reply(setup, {0x01, 0x60});
            case kGetLatencyTimer:
                return Reply(setup, {m_latencyMs});
            case kReadPins:
                return Reply(setup, {0xFF});
            case kReadEeprom:
                // wIndex is a word address, not a byte offset; the last valid one is 0x7F.
                if (setup.index >= kWordCount) return Stall();
                return Reply(setup, {static_cast<std::uint8_t>(m_words[setup.index] & 0xFF),
                                     static_cast<std::uint8_t>(m_words[setup.index] >> 8)});
            default:
                return Stall();
        }
    }
    switch (setup.request) {
        case kReset:
        case kModemControl:
        case kFlowControl:
        case kBaudRate:
        case kLineData:
        case kEventCharacter:
        case kErrorCharacter:
        case kBitMode:
            return Acknowledge();
        case kSetLatencyTimer:
            // Kept so that kGetLatencyTimer returns what was set.
            m_latencyMs = static_cast<std::uint8_t>(setup.value & 0xFF);
            return Acknowledge();
        case kWriteEeprom:
            // Addresses past the array stall, while a factory address is acknowledged and then
            // ignored by WriteWord.
            if (setup.index >= kWordCount) return Stall();
            WriteWord(setup.index, setup.value);
            return Acknowledge();
        case kEraseEeprom:
            // Goes through WriteWord, so a converter that keeps its contents acknowledges the
            // erase without changing. Factory words are left out.
            for (std::uint16_t word = 0; word < kUserWordCount; ++word) WriteWord(word, 0xFFFF);
            return Acknowledge();
        default:
            return Stall();
    }
}

// Callers get no sign of a dropped write and acknowledge it all the same; a host notices only by
// reading the word back.
void Ft232rChip::WriteWord(std::uint16_t address, std::uint16_t value) {
    // The factory area cannot be written; a clone that keeps its contents takes no word at all.
    if (m_keepsOldContents || address >= kUserWordCount) return;
    m_words[address] = value;
}

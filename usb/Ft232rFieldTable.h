#pragma once
// The FT232R's EEPROM fields, in one table: each field's name (the vendor's record's, which the
// reports, the journal and the bench files show), where the chip keeps it in its 128-byte image
// (byte offset and the bits it takes there), its range, and its value in the maker's form.
// The image codec (Ft232rImage), the record's comparison (DifferingFields), the report's fields
// (EepromFields) and the maker's form (MakerForm) read it from here; another chip family would
// be another table of the same rows.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

enum class FieldRole : std::uint8_t {
    Named,     // read, written, compared and shown
    Fixed,     // held nowhere in the image: the chip always reports `highest`
    ReadOnly,  // read from the image and carried, never written nor compared (not the chip's own)
};

inline constexpr std::uint16_t kNoMakerValue = 0xFFFF;

// The fields by name, in the order of the table's rows (which a check below holds to).
enum class Ft232rField : std::uint8_t {
    VendorId,
    ProductId,
    MaxPower,
    PnP,
    SelfPowered,
    RemoteWakeup,
    UseExtOsc,
    HighDriveIOs,
    EndpointSize,
    PullDownEnableR,
    SerNumEnableR,
    InvertTXD,
    InvertRXD,
    InvertRTS,
    InvertCTS,
    InvertDTR,
    InvertDSR,
    InvertDCD,
    InvertRI,
    Cbus0,
    Cbus1,
    Cbus2,
    Cbus3,
    Cbus4,
    RIsD2XX,
    USBVersion,
};

struct Ft232rFieldRow {
    std::string_view name;
    Ft232rField field;
    FieldRole role;
    std::size_t offset;        // its first byte; a field over two bytes is little-endian
    std::uint16_t mask;        // the bits it takes there, over two bytes when above 0xFF
    std::uint16_t scale;       // the record's value is the bits' value times this
    std::uint16_t highest;     // the range: 0 to this, in steps of `scale`
    std::uint16_t makerValue;  // what the maker's form sets; kNoMakerValue: left as read
};

// FT232R CBUS option codes the maker's form uses.
inline constexpr std::uint16_t kCbusTxdEnable = 0;
inline constexpr std::uint16_t kCbusPowerOn = 1;
inline constexpr std::uint16_t kCbusTxLed = 3;
inline constexpr std::uint16_t kCbusTxRxLed = 4;
inline constexpr std::uint16_t kCbusSleep = 5;

#define PELVARO_FIELD(fieldName) #fieldName, Ft232rField::fieldName

// The Named and Fixed rows in the order the reports show them.
// clang-format off
inline constexpr Ft232rFieldRow kFt232rFieldTable[] = {
    // name                        role                offset mask  scale highest maker's form
    {PELVARO_FIELD(VendorId),        FieldRole::Named,    0x02, 0xFFFF, 1, 0xFFFF, kNoMakerValue},
    {PELVARO_FIELD(ProductId),       FieldRole::Named,    0x04, 0xFFFF, 1, 0xFFFF, kNoMakerValue},
    {PELVARO_FIELD(MaxPower),        FieldRole::Named,    0x09, 0x00FF, 2, 510,    kNoMakerValue},  // mA
    {PELVARO_FIELD(PnP),             FieldRole::Fixed,    0x00, 0x0000, 1, 1,      1},
    {PELVARO_FIELD(SelfPowered),     FieldRole::Named,    0x08, 0x0040, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(RemoteWakeup),    FieldRole::Named,    0x08, 0x0020, 1, 1,      1},
    {PELVARO_FIELD(UseExtOsc),       FieldRole::Named,    0x00, 0x0002, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(HighDriveIOs),    FieldRole::Named,    0x00, 0x0004, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(EndpointSize),    FieldRole::Named,    0x01, 0x00FF, 1, 0xFF,   kNoMakerValue},
    {PELVARO_FIELD(PullDownEnableR), FieldRole::Named,    0x0A, 0x0004, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(SerNumEnableR),   FieldRole::Named,    0x0A, 0x0008, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(InvertTXD),       FieldRole::Named,    0x0B, 0x0001, 1, 1,      0},
    {PELVARO_FIELD(InvertRXD),       FieldRole::Named,    0x0B, 0x0002, 1, 1,      0},
    {PELVARO_FIELD(InvertRTS),       FieldRole::Named,    0x0B, 0x0004, 1, 1,      0},
    {PELVARO_FIELD(InvertCTS),       FieldRole::Named,    0x0B, 0x0008, 1, 1,      0},
    {PELVARO_FIELD(InvertDTR),       FieldRole::Named,    0x0B, 0x0010, 1, 1,      1},
    {PELVARO_FIELD(InvertDSR),       FieldRole::Named,    0x0B, 0x0020, 1, 1,      0},
    {PELVARO_FIELD(InvertDCD),       FieldRole::Named,    0x0B, 0x0040, 1, 1,      0},
    {PELVARO_FIELD(InvertRI),        FieldRole::Named,    0x0B, 0x0080, 1, 1,      0},
    {PELVARO_FIELD(Cbus0),           FieldRole::Named,    0x14, 0x000F, 1, 15,     kCbusTxLed},
    {PELVARO_FIELD(Cbus1),           FieldRole::Named,    0x14, 0x00F0, 1, 15,     kCbusTxRxLed},
    {PELVARO_FIELD(Cbus2),           FieldRole::Named,    0x15, 0x000F, 1, 15,     kCbusTxdEnable},
    {PELVARO_FIELD(Cbus3),           FieldRole::Named,    0x15, 0x00F0, 1, 15,     kCbusPowerOn},
    {PELVARO_FIELD(Cbus4),           FieldRole::Named,    0x16, 0x000F, 1, 15,     kCbusSleep},
    {PELVARO_FIELD(RIsD2XX),         FieldRole::Named,    0x00, 0x0008, 1, 1,      kNoMakerValue},
    {PELVARO_FIELD(USBVersion),      FieldRole::ReadOnly, 0x0C, 0xFFFF, 1, 0xFFFF, kNoMakerValue},
};
// clang-format on

#undef PELVARO_FIELD

inline constexpr std::size_t kFt232rFieldCount = std::size(kFt232rFieldTable);

consteval bool RowsFollowTheFieldOrder() {
    for (std::size_t at = 0; at < kFt232rFieldCount; ++at)
        if (static_cast<std::size_t>(kFt232rFieldTable[at].field) != at) return false;
    return static_cast<std::size_t>(Ft232rField::USBVersion) + 1 == kFt232rFieldCount;
}
static_assert(RowsFollowTheFieldOrder(), "a row must stand where its field's number says");

// The range a row's place gives: the highest value its bits hold, in steps of its scale.
consteval bool RangesFollowThePlaces() {
    for (const Ft232rFieldRow& row : kFt232rFieldTable) {
        if (row.role == FieldRole::Fixed) continue;
        std::uint32_t bits = row.mask;
        while ((bits & 1) == 0) bits >>= 1;
        if (bits * row.scale != row.highest) return false;
        if (row.makerValue != kNoMakerValue && row.makerValue > row.highest) return false;
    }
    return true;
}
static_assert(RangesFollowThePlaces(), "a field's range must be what its bits hold");

// The table's rows.
std::span<const Ft232rFieldRow> Ft232rFieldRows();
const Ft232rFieldRow* FindFt232rFieldRow(std::string_view name);

// What a read-back checks and the reports show: the Named and Fixed rows, in table order.
inline bool IsComparedField(const Ft232rFieldRow& row) {
    return row.role != FieldRole::ReadOnly;
}

// A row's value as the image holds it; a Fixed row's fixed value.
std::uint32_t ReadFt232rField(std::span<const std::uint8_t> image, const Ft232rFieldRow& row);
// Writes the row's bits in `image` (nothing for Fixed rows); a value past the range is held as
// the highest the bits take, which a read-back then shows as different.
void WriteFt232rField(std::span<std::uint8_t> image, const Ft232rFieldRow& row,
                      std::uint32_t value);

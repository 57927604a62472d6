#include "FtScalarFields.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Builds the name and the member pointer from the same token, so the two cannot drift apart. It is
// undefined again after the table.
#define PELVARO_FT_FIELD(fieldName)             \
    FtScalarField {                             \
#fieldName, &FT_PROGRAM_DATA::fieldName \
    }

// A new numeric member of the record needs an entry here, or CopyFtScalarFields will skip it and
// FindFtScalarField will not find it. The array's length follows from the entries.
const std::array kFields{
    PELVARO_FT_FIELD(VendorId),
    PELVARO_FT_FIELD(ProductId),
    PELVARO_FT_FIELD(MaxPower),
    PELVARO_FT_FIELD(PnP),
    PELVARO_FT_FIELD(SelfPowered),
    PELVARO_FT_FIELD(RemoteWakeup),
    PELVARO_FT_FIELD(Rev4),
    PELVARO_FT_FIELD(IsoIn),
    PELVARO_FT_FIELD(IsoOut),
    PELVARO_FT_FIELD(PullDownEnable),
    PELVARO_FT_FIELD(SerNumEnable),
    PELVARO_FT_FIELD(USBVersionEnable),
    PELVARO_FT_FIELD(USBVersion),
    PELVARO_FT_FIELD(Rev5),
    PELVARO_FT_FIELD(IsoInA),
    PELVARO_FT_FIELD(IsoInB),
    PELVARO_FT_FIELD(IsoOutA),
    PELVARO_FT_FIELD(IsoOutB),
    PELVARO_FT_FIELD(PullDownEnable5),
    PELVARO_FT_FIELD(SerNumEnable5),
    PELVARO_FT_FIELD(USBVersionEnable5),
    PELVARO_FT_FIELD(USBVersion5),
    PELVARO_FT_FIELD(AIsHighCurrent),
    PELVARO_FT_FIELD(BIsHighCurrent),
    PELVARO_FT_FIELD(IFAIsFifo),
    PELVARO_FT_FIELD(IFAIsFifoTar),
    PELVARO_FT_FIELD(IFAIsFastSer),
    PELVARO_FT_FIELD(AIsVCP),
    PELVARO_FT_FIELD(IFBIsFifo),
    PELVARO_FT_FIELD(IFBIsFifoTar),
    PELVARO_FT_FIELD(IFBIsFastSer),
    PELVARO_FT_FIELD(BIsVCP),
    PELVARO_FT_FIELD(UseExtOsc),
    PELVARO_FT_FIELD(HighDriveIOs),
    PELVARO_FT_FIELD(EndpointSize),
    PELVARO_FT_FIELD(PullDownEnableR),
    PELVARO_FT_FIELD(SerNumEnableR),
    PELVARO_FT_FIELD(InvertTXD),
    PELVARO_FT_FIELD(InvertRXD),
    PELVARO_FT_FIELD(InvertRTS),
    PELVARO_FT_FIELD(InvertCTS),
    PELVARO_FT_FIELD(InvertDTR),
    PELVARO_FT_FIELD(InvertDSR),
    PELVARO_FT_FIELD(InvertDCD),
    PELVARO_FT_FIELD(InvertRI),
    PELVARO_FT_FIELD(Cbus0),
    PELVARO_FT_FIELD(Cbus1),
    PELVARO_FT_FIELD(Cbus2),
    PELVARO_FT_FIELD(Cbus3),
    PELVARO_FT_FIELD(Cbus4),
    PELVARO_FT_FIELD(RIsD2XX),
    PELVARO_FT_FIELD(PullDownEnable7),
    PELVARO_FT_FIELD(SerNumEnable7),
    PELVARO_FT_FIELD(ALSlowSlew),
    PELVARO_FT_FIELD(ALSchmittInput),
    PELVARO_FT_FIELD(ALDriveCurrent),
    PELVARO_FT_FIELD(AHSlowSlew),
    PELVARO_FT_FIELD(AHSchmittInput),
    PELVARO_FT_FIELD(AHDriveCurrent),
    PELVARO_FT_FIELD(BLSlowSlew),
    PELVARO_FT_FIELD(BLSchmittInput),
    PELVARO_FT_FIELD(BLDriveCurrent),
    PELVARO_FT_FIELD(BHSlowSlew),
    PELVARO_FT_FIELD(BHSchmittInput),
    PELVARO_FT_FIELD(BHDriveCurrent),
    PELVARO_FT_FIELD(IFAIsFifo7),
    PELVARO_FT_FIELD(IFAIsFifoTar7),
    PELVARO_FT_FIELD(IFAIsFastSer7),
    PELVARO_FT_FIELD(AIsVCP7),
    PELVARO_FT_FIELD(IFBIsFifo7),
    PELVARO_FT_FIELD(IFBIsFifoTar7),
    PELVARO_FT_FIELD(IFBIsFastSer7),
    PELVARO_FT_FIELD(BIsVCP7),
    PELVARO_FT_FIELD(PowerSaveEnable),
    PELVARO_FT_FIELD(PullDownEnable8),
    PELVARO_FT_FIELD(SerNumEnable8),
    PELVARO_FT_FIELD(ASlowSlew),
    PELVARO_FT_FIELD(ASchmittInput),
    PELVARO_FT_FIELD(ADriveCurrent),
    PELVARO_FT_FIELD(BSlowSlew),
    PELVARO_FT_FIELD(BSchmittInput),
    PELVARO_FT_FIELD(BDriveCurrent),
    PELVARO_FT_FIELD(CSlowSlew),
    PELVARO_FT_FIELD(CSchmittInput),
    PELVARO_FT_FIELD(CDriveCurrent),
    PELVARO_FT_FIELD(DSlowSlew),
    PELVARO_FT_FIELD(DSchmittInput),
    PELVARO_FT_FIELD(DDriveCurrent),
    PELVARO_FT_FIELD(ARIIsTXDEN),
    PELVARO_FT_FIELD(BRIIsTXDEN),
    PELVARO_FT_FIELD(CRIIsTXDEN),
    PELVARO_FT_FIELD(DRIIsTXDEN),
    PELVARO_FT_FIELD(AIsVCP8),
    PELVARO_FT_FIELD(BIsVCP8),
    PELVARO_FT_FIELD(CIsVCP8),
    PELVARO_FT_FIELD(DIsVCP8),
    PELVARO_FT_FIELD(PullDownEnableH),
    PELVARO_FT_FIELD(SerNumEnableH),
    PELVARO_FT_FIELD(ACSlowSlewH),
    PELVARO_FT_FIELD(ACSchmittInputH),
    PELVARO_FT_FIELD(ACDriveCurrentH),
    PELVARO_FT_FIELD(ADSlowSlewH),
    PELVARO_FT_FIELD(ADSchmittInputH),
    PELVARO_FT_FIELD(ADDriveCurrentH),
    PELVARO_FT_FIELD(Cbus0H),
    PELVARO_FT_FIELD(Cbus1H),
    PELVARO_FT_FIELD(Cbus2H),
    PELVARO_FT_FIELD(Cbus3H),
    PELVARO_FT_FIELD(Cbus4H),
    PELVARO_FT_FIELD(Cbus5H),
    PELVARO_FT_FIELD(Cbus6H),
    PELVARO_FT_FIELD(Cbus7H),
    PELVARO_FT_FIELD(Cbus8H),
    PELVARO_FT_FIELD(Cbus9H),
    PELVARO_FT_FIELD(IsFifoH),
    PELVARO_FT_FIELD(IsFifoTarH),
    PELVARO_FT_FIELD(IsFastSerH),
    PELVARO_FT_FIELD(IsFT1248H),
    PELVARO_FT_FIELD(FT1248CpolH),
    PELVARO_FT_FIELD(FT1248LsbH),
    PELVARO_FT_FIELD(FT1248FlowControlH),
    PELVARO_FT_FIELD(IsVCPH),
    PELVARO_FT_FIELD(PowerSaveEnableH),
};

#undef PELVARO_FT_FIELD

}  // namespace

// A view of the whole table in the order above, covering all chip types; Ft232rFields gives the
// narrower choice.
std::span<const FtScalarField> FtScalarFields() {
    return kFields;
}

// Compares the exact spelling, case included, one entry after another. An unknown name gives a
// null pointer, which the caller has to check before use.
const FtScalarField* FindFtScalarField(std::string_view name) {
    const auto found =
        std::find_if(kFields.begin(), kFields.end(),
                     [name](const FtScalarField& field) { return field.name == name; });
    return found == kFields.end() ? nullptr : &*found;
}

std::uint32_t ReadFtField(const FT_PROGRAM_DATA& record, FtFieldMember member) {
    return std::visit([&record](auto field) { return static_cast<std::uint32_t>(record.*field); },
                      member);
}

std::uint32_t ReadFtField(const FT_PROGRAM_DATA& record, const FtScalarField& field) {
    return ReadFtField(record, field.member);
}

void WriteFtField(FT_PROGRAM_DATA& record, FtFieldMember member, std::uint32_t value) {
    std::visit(
        [&record, value](auto field) {
            using Value = std::remove_reference_t<decltype(record.*field)>;
            record.*field = static_cast<Value>(value);
        },
        member);
}

void WriteFtField(FT_PROGRAM_DATA& record, const FtScalarField& field, std::uint32_t value) {
    WriteFtField(record, field.member, value);
}

// Depends on the member's type alone, 255 for 8 bits and 65535 for 16, and not on what the chip
// accepts. No record is needed, because the declval expression is only examined for its type and
// never evaluated.
std::uint32_t FtFieldMaximum(const FtScalarField& field) {
    return std::visit(
        [](auto member) {
            using Value =
                std::remove_reference_t<decltype(std::declval<FT_PROGRAM_DATA&>().*member)>;
            return static_cast<std::uint32_t>(std::numeric_limits<Value>::max());
        },
        field.member);
}

// Source and target member have the same type, so nothing is cut off. The target keeps its own
// header and string pointers; copying the whole struct would leave it pointing at the source's
// buffers.
void CopyFtScalarFields(const FT_PROGRAM_DATA& from, FT_PROGRAM_DATA& to) {
    for (const FtScalarField& field : kFields) WriteFtField(to, field, ReadFtField(from, field));
}

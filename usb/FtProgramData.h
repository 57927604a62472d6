#pragma once
// The D2XX library's EEPROM record in its version 5 form, declared from the vendor's published
// programmer's guide. The layout must match the vendor's bit for bit, because the record is
// handed across the DLL boundary as it is: natural alignment, no packing.
#include <cstddef>
#include <cstdint>

struct FT_PROGRAM_DATA {
    std::uint32_t Signature1;  // header: 0x00000000
    std::uint32_t Signature2;  // header: 0xFFFFFFFF
    std::uint32_t Version;     // header: record version, 5 covers up to the FT232H fields
    std::uint16_t VendorId;
    std::uint16_t ProductId;
    char* Manufacturer;      // caller's buffer, 32 bytes
    char* ManufacturerId;    // caller's buffer, 16 bytes
    char* Description;       // caller's buffer, 64 bytes
    char* SerialNumber;      // caller's buffer, 16 bytes
    std::uint16_t MaxPower;  // mA
    std::uint16_t PnP;
    std::uint16_t SelfPowered;
    std::uint16_t RemoteWakeup;
    // FT232B
    std::uint8_t Rev4;
    std::uint8_t IsoIn;
    std::uint8_t IsoOut;
    std::uint8_t PullDownEnable;
    std::uint8_t SerNumEnable;
    std::uint8_t USBVersionEnable;
    std::uint16_t USBVersion;
    // FT2232
    std::uint8_t Rev5;
    std::uint8_t IsoInA;
    std::uint8_t IsoInB;
    std::uint8_t IsoOutA;
    std::uint8_t IsoOutB;
    std::uint8_t PullDownEnable5;
    std::uint8_t SerNumEnable5;
    std::uint8_t USBVersionEnable5;
    std::uint16_t USBVersion5;
    std::uint8_t AIsHighCurrent;
    std::uint8_t BIsHighCurrent;
    std::uint8_t IFAIsFifo;
    std::uint8_t IFAIsFifoTar;
    std::uint8_t IFAIsFastSer;
    std::uint8_t AIsVCP;
    std::uint8_t IFBIsFifo;
    std::uint8_t IFBIsFifoTar;
    std::uint8_t IFBIsFastSer;
    std::uint8_t BIsVCP;
    // FT232R: the block the rewrite changes
    std::uint8_t UseExtOsc;
    std::uint8_t HighDriveIOs;
    std::uint8_t EndpointSize;
    std::uint8_t PullDownEnableR;
    std::uint8_t SerNumEnableR;
    std::uint8_t InvertTXD;
    std::uint8_t InvertRXD;
    std::uint8_t InvertRTS;
    std::uint8_t InvertCTS;
    std::uint8_t InvertDTR;
    std::uint8_t InvertDSR;
    std::uint8_t InvertDCD;
    std::uint8_t InvertRI;
    std::uint8_t Cbus0;
    std::uint8_t Cbus1;
    std::uint8_t Cbus2;
    std::uint8_t Cbus3;
    std::uint8_t Cbus4;
    std::uint8_t RIsD2XX;
    // FT2232H
    std::uint8_t PullDownEnable7;
    std::uint8_t SerNumEnable7;
    std::uint8_t ALSlowSlew;
    std::uint8_t ALSchmittInput;
    std::uint8_t ALDriveCurrent;
    std::uint8_t AHSlowSlew;
    std::uint8_t AHSchmittInput;
    std::uint8_t AHDriveCurrent;
    std::uint8_t BLSlowSlew;
    std::uint8_t BLSchmittInput;
    std::uint8_t BLDriveCurrent;
    std::uint8_t BHSlowSlew;
    std::uint8_t BHSchmittInput;
    std::uint8_t BHDriveCurrent;
    std::uint8_t IFAIsFifo7;
    std::uint8_t IFAIsFifoTar7;
    std::uint8_t IFAIsFastSer7;
    std::uint8_t AIsVCP7;
    std::uint8_t IFBIsFifo7;
    std::uint8_t IFBIsFifoTar7;
    std::uint8_t IFBIsFastSer7;
    std::uint8_t BIsVCP7;
    std::uint8_t PowerSaveEnable;
    // FT4232H
    std::uint8_t PullDownEnable8;
    std::uint8_t SerNumEnable8;
    std::uint8_t ASlowSlew;
    std::uint8_t ASchmittInput;
    std::uint8_t ADriveCurrent;
    std::uint8_t BSlowSlew;
    std::uint8_t BSchmittInput;
    std::uint8_t BDriveCurrent;
    std::uint8_t CSlowSlew;
    std::uint8_t CSchmittInput;
    std::uint8_t CDriveCurrent;
    std::uint8_t DSlowSlew;
    std::uint8_t DSchmittInput;
    std::uint8_t DDriveCurrent;
    std::uint8_t ARIIsTXDEN;
    std::uint8_t BRIIsTXDEN;
    std::uint8_t CRIIsTXDEN;
    std::uint8_t DRIIsTXDEN;
    std::uint8_t AIsVCP8;
    std::uint8_t BIsVCP8;
    std::uint8_t CIsVCP8;
    std::uint8_t DIsVCP8;
    // FT232H
    std::uint8_t PullDownEnableH;
    std::uint8_t SerNumEnableH;
    std::uint8_t ACSlowSlewH;
    std::uint8_t ACSchmittInputH;
    std::uint8_t ACDriveCurrentH;
    std::uint8_t ADSlowSlewH;
    std::uint8_t ADSchmittInputH;
    std::uint8_t ADDriveCurrentH;
    std::uint8_t Cbus0H;
    std::uint8_t Cbus1H;
    std::uint8_t Cbus2H;
    std::uint8_t Cbus3H;
    std::uint8_t Cbus4H;
    std::uint8_t Cbus5H;
    std::uint8_t Cbus6H;
    std::uint8_t Cbus7H;
    std::uint8_t Cbus8H;
    std::uint8_t Cbus9H;
    std::uint8_t IsFifoH;
    std::uint8_t IsFifoTarH;
    std::uint8_t IsFastSerH;
    std::uint8_t IsFT1248H;
    std::uint8_t FT1248CpolH;
    std::uint8_t FT1248LsbH;
    std::uint8_t FT1248FlowControlH;
    std::uint8_t IsVCPH;
    std::uint8_t PowerSaveEnableH;
};

// The published layout; a wrong field type or order moves these offsets.
static_assert(sizeof(void*) != 4 || sizeof(FT_PROGRAM_DATA) == 160);
static_assert(sizeof(void*) != 4 || offsetof(FT_PROGRAM_DATA, InvertTXD) == 73);
static_assert(sizeof(void*) != 4 || offsetof(FT_PROGRAM_DATA, Cbus4) == 85);
// x64: the four pointers widen by 4 bytes each, the tail pads to 8.
static_assert(sizeof(void*) != 8 || sizeof(FT_PROGRAM_DATA) == 176);
static_assert(sizeof(void*) != 8 || offsetof(FT_PROGRAM_DATA, Manufacturer) == 16);
static_assert(sizeof(void*) != 8 || offsetof(FT_PROGRAM_DATA, MaxPower) == 48);
static_assert(sizeof(void*) != 8 || offsetof(FT_PROGRAM_DATA, InvertTXD) == 89);
static_assert(sizeof(void*) != 8 || offsetof(FT_PROGRAM_DATA, Cbus4) == 101);
static_assert(sizeof(void*) != 8 || offsetof(FT_PROGRAM_DATA, PowerSaveEnableH) == 174);

inline constexpr std::uint32_t kFtProgramDataSignature1 = 0x00000000;
inline constexpr std::uint32_t kFtProgramDataSignature2 = 0xFFFFFFFF;
inline constexpr std::uint32_t kFtProgramDataVersion = 5;

// The caller's four string buffers. The sizes are part of the contract with the library: it
// writes at most this many bytes into each. A string that fills its buffer (a 16-character serial
// number) comes without a terminator, so each buffer has one more byte that stays zero: the
// library, which reads a string up to its zero when programming, never reads past our memory,
// and such a string can be programmed back whole.
struct FtProgramStrings {
    static constexpr std::size_t kManufacturerSize = 32;
    static constexpr std::size_t kManufacturerIdSize = 16;
    static constexpr std::size_t kDescriptionSize = 64;
    static constexpr std::size_t kSerialNumberSize = 16;

    char Manufacturer[kManufacturerSize + 1];
    char ManufacturerId[kManufacturerIdSize + 1];
    char Description[kDescriptionSize + 1];
    char SerialNumber[kSerialNumberSize + 1];
};

// Readies a record for FT_EE_Read (and the following FT_EE_Program): record and buffers zeroed,
// the four string pointers aimed at the buffers, the version 5 header set.
void PrepareProgramData(FT_PROGRAM_DATA& record, FtProgramStrings& strings);

#pragma once
// Every scalar field of the EEPROM record by its vendor name, so bench files can name them and
// the stand-ins can copy them without listing them again.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "FtProgramData.h"

using FtFieldMember =
    std::variant<std::uint8_t FT_PROGRAM_DATA::*, std::uint16_t FT_PROGRAM_DATA::*,
                 std::uint32_t FT_PROGRAM_DATA::*>;

struct FtScalarField {
    std::string_view name;
    FtFieldMember member;
};

// All fields except the version header and the four string pointers.
std::span<const FtScalarField> FtScalarFields();
const FtScalarField* FindFtScalarField(std::string_view name);

std::uint32_t ReadFtField(const FT_PROGRAM_DATA& record, FtFieldMember member);
std::uint32_t ReadFtField(const FT_PROGRAM_DATA& record, const FtScalarField& field);
// The value must not exceed FtFieldMaximum(field).
void WriteFtField(FT_PROGRAM_DATA& record, FtFieldMember member, std::uint32_t value);
void WriteFtField(FT_PROGRAM_DATA& record, const FtScalarField& field, std::uint32_t value);
std::uint32_t FtFieldMaximum(const FtScalarField& field);

// Copies every scalar field; header and string pointers of `to` stay as they are.
void CopyFtScalarFields(const FT_PROGRAM_DATA& from, FT_PROGRAM_DATA& to);

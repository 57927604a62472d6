#pragma once
// Moves a converter's EEPROM contents into and out of a caller's record. The record and its
// buffers come from outside and are checked before any byte is touched.
#include "ConverterLibrary.h"
#include "ConverterState.h"

// The record is usable: not null, version 5 header (or newer, which only adds fields at the end),
// and all four string pointers set.
FtStatus CheckCallerRecord(const FT_PROGRAM_DATA* record);

// FT_EE_Read: scalar fields and strings into the record; the strings are cut to the buffer sizes,
// and one that fills its buffer has no terminator, as from the vendor's library. Header and
// pointers stay as the caller set them.
FtStatus FillRecordFromState(const ConverterState& state, FT_PROGRAM_DATA* record);

// FT_EE_Program: the record's strings and scalar fields into `state`. Refused, with `state`
// unchanged, when a string has no terminator within its buffer and the buffer's spare byte or
// the strings do not fit an FT232R EEPROM.
FtStatus TakeStateFromRecord(const FT_PROGRAM_DATA* record, ConverterState& state);

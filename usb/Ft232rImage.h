#pragma once
// The FT232R's internal 128-byte EEPROM as the chip lays it out, and the record the workflows use
// read from it and written into it. Where the library reaches the chip word by word (libftdi on
// Linux) this is what turns the chip's bytes into the record and back.
//
// A write changes only what the record names: the fields' bytes, the three string descriptors
// and their pointers, and the checksum. Every other byte (the factory's, a user area's) stays as
// it was read, and that is checked byte for byte before anything is programmed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "EepromRecord.h"
#include "Ft232rImageProblem.h"

inline constexpr std::size_t kFt232rEepromBytes = 128;
using Ft232rImage = std::array<std::uint8_t, kFt232rEepromBytes>;

// The chip's checksum over the first 63 words, as it stands in the last word.
std::uint16_t Ft232rChecksum(const Ft232rImage& image);
bool Ft232rChecksumHolds(const Ft232rImage& image);

// The record an image holds; nothing, with the reason, when the checksum is wrong or a string
// descriptor does not lie within the image as the chip reads it. The manufacturer ID is the serial
// number's first two characters, as the vendor's library reports it for this chip; PnP is always 1;
// the other chips' fields are zero.
std::optional<EepromRecord> DecodeFt232rImage(const Ft232rImage& image,
                                              Ft232rImageProblem& problem);

// `read` with `target` written into it: the fields, the three strings laid out one after another
// where the strings began (bytes they held and no longer need are cleared to zero, as the chip
// leaves them from the factory, so writing back what was read before gives the same image), the
// checksum. Nothing, with the reason, when the target cannot be held by an FT232R (strings too
// long for the space, or needing bytes behind the strings that already hold data; a field or a
// manufacturer ID the chip cannot store): a write must never leave the chip holding other values
// than the ones asked for, nor take what a user area holds.
std::optional<Ft232rImage> PatchFt232rImage(const Ft232rImage& read, const EepromRecord& target,
                                            Ft232rImageProblem& problem);

// The same for an image whose checksum is wrong, as a write cut short leaves it (its first words
// new, the rest old): the bytes the target's strings take may hold remains of either record's
// strings, so they are taken whatever they hold. Written over the cut image, the record it was
// to replace gives back the image before, byte for byte.
std::optional<Ft232rImage> PatchDamagedFt232rImage(const Ft232rImage& read,
                                                   const EepromRecord& target,
                                                   Ft232rImageProblem& problem);

// The byte offsets where `written` differs from `read` outside what a write of `target` over the
// record `read` holds may touch (fields that change, the string descriptors before and after,
// their pointers, the checksum). Empty for a write that changes only what it names.
std::vector<std::size_t> BytesChangedOutsideNamedFields(const Ft232rImage& read,
                                                        const Ft232rImage& written);

#pragma once
// Why an FT232R image could not be read as a record or a record could not be written into one:
// the cause as data, worded for people by the workflows' layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The three strings in the order of their pointers in the image.
enum class Ft232rString { Manufacturer, Description, SerialNumber };

enum class Ft232rImageFault {
    ChecksumWrong,         // checksumRead, checksumComputed
    StringOutsideImage,    // string: its pointer leaves the bytes before the checksum
    NotAStringDescriptor,  // string: length or type byte disagree
    CharacterNotWritable,  // string: a zero or a character past 8 bits
    StringTooLong,         // string: longer than the record may hold
    StringsTooLong,        // space: the three strings do not fit
    SpaceHoldsData,        // offsets: the bytes the strings would newly take hold data
    ValuesNotStorable,     // fields: what the chip would report differently
};

struct Ft232rImageProblem {
    Ft232rImageFault fault = Ft232rImageFault::ChecksumWrong;
    Ft232rString string = Ft232rString::Manufacturer;
    std::uint16_t checksumRead = 0;
    std::uint16_t checksumComputed = 0;
    std::size_t space = 0;
    std::vector<std::size_t> offsets;
    std::vector<std::string> fields;
};

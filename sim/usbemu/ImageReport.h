#pragma once
// The EEPROM images pelvaro-usbemu reports before and after the command:
//   {"converters":[{"index":0,"eeprom":"<256 lower-case hex digits>"}, ...]}
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "EmulatedFt232r.h"

struct ReportedImage {
    std::size_t index = 0;  // the converter's index in the bench file
    Ft232rImage image{};
};

std::string ImageReportJson(const std::vector<ReportedImage>& images);

// Writes a temporary file beside `path` and renames it over `path`, so a reader never sees half
// a report. Returns an error message or "".
// Reads a report written by WriteImageReport: every entry's index and its 128 bytes. Returns an
// error message or "".
std::string ReadImageReport(const std::filesystem::path& path, std::vector<ReportedImage>& images);

std::string WriteImageReport(const std::filesystem::path& path,
                             const std::vector<ReportedImage>& images);

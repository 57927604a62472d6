#pragma once
// The bench file: a JSON description of the attached converters that the stand-in libraries
// serve and the device simulator shares. Array order is converter index order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConverterListing.h"
#include "ConverterState.h"

struct BenchSetup {
    bool deviceCountFails = false;
    ListingOptions listing;
    std::vector<ConverterState> converters;
};

// A value, or a one-line German message that names the converter and the field at fault.
template <typename T>
struct BenchResult {
    std::optional<T> value;
    std::string error;

    bool Ok() const { return value.has_value(); }
};

BenchResult<BenchSetup> ParseBench(std::string_view jsonText);

// The JSON text for `setup`. Everything of `originalText` that the setup does not describe (the
// "device" objects, keys of others) is kept, converter by converter in array order. An empty
// original starts from nothing.
BenchResult<std::string> RenderBench(const BenchSetup& setup, std::string_view originalText = {});

// Reads and parses the file; the error names the file.
BenchResult<BenchSetup> LoadBenchFile(const std::filesystem::path& path);
// Writes a temporary file beside `path` and renames it over `path`, so readers never see half a
// file. Keeps what `path` holds beyond the setup, as RenderBench does. Returns an error or "".
std::string SaveBenchFile(const std::filesystem::path& path, const BenchSetup& setup);

/*
 * Converts a bench description between JSON text and a BenchSetup, and loads and saves it as a
 * file. Loading runs from LoadBenchFile through ParseBench and ReadSetup to one reader per field;
 * the first format problem throws a BenchFormatError naming the JSON path, which ParseBench
 * returns as error text. Saving renders the setup over the file's present content, so key order
 * and unknown keys of the root and the converters survive, and then replaces the file by a rename.
 * Texts are Latin-1 in memory and UTF-8 in the file.
 */
#include "BenchFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Latin1Text.h"

namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only; ParseBench turns it into its error text.
class BenchFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Index 2 with key "comPort" gives "converters[2].comPort"; an empty key gives "converters[2]".
// The index counts from 0, as in the JSON list.
std::string ConverterPath(std::size_t index, std::string_view key) {
    std::string path = "converters[" + std::to_string(index) + "]";
    // Appended piece by piece: GCC 12 at -O3 warns wrongly about "." + std::string(key).
    if (!key.empty()) {
        path += '.';
        path += key;
    }
    return path;
}

// Does not return, so the readers go on after a failed check without an else branch.
[[noreturn]] void Fail(const std::string& where, std::string_view problem) {
    throw BenchFormatError(where + ": " + std::string(problem));
}

std::string PositionText(std::string_view text, std::size_t byte) {
    // Byte 0 must not wrap around when 1 is subtracted, and a position past the end is cut to the
    // text.
    const std::size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    const auto before = text.substr(0, end);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    // On the first line the offset needs 1 added; on later lines the distance from the preceding
    // line break already counts from 1.
    const std::size_t column = lineStart == std::string_view::npos ? end + 1 : end - lineStart;
    return "Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column);
}

// The text under `key` of the object at `where` (a path such as "converters[2]").
std::string ReadTextAt(const Json& object, const std::string& where, const char* key,
                       std::optional<std::string> fallback) {
    const std::string path = where + "." + key;
    const auto found = object.find(key);
    if (found == object.end()) {
        // The fallback stands in for a missing key only; a key that is present with null or a
        // number is still an error.
        if (fallback) return *fallback;
        Fail(path, "Feld fehlt");
    }
    if (!found->is_string()) Fail(path, "Text erwartet");
    // The file holds UTF-8, the setup one byte per character: "ü" (U+00FC) fits, "€" (U+20AC) is
    // refused.
    auto latin1 = Latin1FromUtf8(found->get_ref<const std::string&>());
    if (!latin1) Fail(path, "nur 8-Bit-Text erlaubt (Zeichen U+0001 bis U+00FF, kein Nullzeichen)");
    return std::move(*latin1);
}

// Without a fallback (nullopt) the field is mandatory.
std::string ReadText(const Json& converter, std::size_t index, const char* key,
                     std::optional<std::string> fallback) {
    return ReadTextAt(converter, ConverterPath(index, ""), key, std::move(fallback));
}

std::optional<std::int32_t> ReadComPort(const Json& converter, std::size_t index) {
    const auto found = converter.find("comPort");
    // A missing key and an explicit null both mean that there is no port.
    if (found == converter.end() || found->is_null()) return std::nullopt;
    constexpr std::int64_t kMaxPort = 0x7FFFFFFF;
    // The type test must come first, since get throws on a non-number and ParseBench does not
    // catch that exception. An unsigned value too large for 64 signed bits turns negative in the
    // conversion and so fails the lower bound.
    if (!found->is_number_integer() || found->get<std::int64_t>() < 1 ||
        found->get<std::int64_t>() > kMaxPort) {
        Fail(ConverterPath(index, "comPort"), "ganze Zahl ab 1 oder null erwartet");
    }
    return static_cast<std::int32_t>(found->get<std::int64_t>());
}

std::optional<std::uint32_t> ReadChipId(const Json& converter, std::size_t index) {
    const auto found = converter.find("chipId");
    if (found == converter.end() || found->is_null()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, so -1 already fails the type test, as
    // does 1.0. The limit is 4294967295, the largest 32-bit value.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > 0xFFFFFFFFu) {
        Fail(ConverterPath(index, "chipId"), "ganze Zahl von 0 bis 4294967295 oder null erwartet");
    }
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

// Overwrites just the fields named in the file; the others keep the value the record came in with.
void ReadEeprom(const Json& converter, std::size_t index, FT_PROGRAM_DATA& eeprom) {
    const auto found = converter.find("eeprom");
    if (found == converter.end()) return;
    if (!found->is_object()) Fail(ConverterPath(index, "eeprom"), "Objekt erwartet");
    for (const auto& [name, value] : found->items()) {
        const std::string where = ConverterPath(index, "eeprom." + name);
        const FtScalarField* field = FindFtScalarField(name);
        // An unknown name is an error rather than skipped, so a misspelt field cannot go
        // unnoticed. RenderEeprom relies on the same lookup to drop such names.
        if (field == nullptr) Fail(where, "unbekanntes Feld des EEPROM-Datensatzes");
        const std::uint32_t maximum = FtFieldMaximum(*field);
        // The upper bound depends on the field, so the later cast to 32 bits cannot cut anything
        // off.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
            value.get<std::int64_t>() > static_cast<std::int64_t>(maximum)) {
            Fail(where, "ganze Zahl von 0 bis " + std::to_string(maximum) + " erwartet");
        }
        WriteFtField(eeprom, *field, static_cast<std::uint32_t>(value.get<std::int64_t>()));
    }
}

std::set<ConverterOperation> ReadFailures(const Json& converter, std::size_t index) {
    std::set<ConverterOperation> failing;
    const auto found = converter.find("fail");
    if (found == converter.end()) return failing;
    if (!found->is_array()) Fail(ConverterPath(index, "fail"), "Liste erwartet");
    for (std::size_t i = 0; i < found->size(); ++i) {
        const Json& entry = (*found)[i];
        const std::string where = ConverterPath(index, "fail[" + std::to_string(i) + "]");
        // An entry that is not a string becomes nullopt too and gets the same message as an
        // unknown name.
        const auto operation = entry.is_string()
                                   ? ConverterOperationFromName(entry.get_ref<const std::string&>())
                                   : std::nullopt;
        if (!operation) {
            Fail(where, "unbekannte Operation (erlaubt: open, read, program, close, comPort)");
        }
        // A set, so an operation listed twice counts once.
        failing.insert(*operation);
    }
    return failing;
}

// "programKeeps": "all", or a list of field names (KeepableFieldNames).
std::set<std::string> ReadKeptOnProgram(const Json& converter, std::size_t index) {
    std::set<std::string> kept;
    const auto found = converter.find("programKeeps");
    if (found == converter.end()) return kept;
    // "all" is expanded to the individual names here, so users of the set need no special case.
    // Another string falls through to the list check and is refused.
    if (found->is_string() && found->get_ref<const std::string&>() == "all") {
        const std::vector<std::string> names = KeepableFieldNames();
        return {names.begin(), names.end()};
    }
    if (!found->is_array())
        Fail(ConverterPath(index, "programKeeps"), "\"all\" oder Liste erwartet");
    for (std::size_t i = 0; i < found->size(); ++i) {
        const Json& entry = (*found)[i];
        // The string test guards get_ref, which throws on other types.
        if (!entry.is_string() || !IsKeepableFieldName(entry.get_ref<const std::string&>())) {
            Fail(ConverterPath(index, "programKeeps[" + std::to_string(i) + "]"),
                 "Name eines EEPROM-Felds erwartet");
        }
        kept.insert(entry.get<std::string>());
    }
    return kept;
}

// "pluggedInAs": {"serialNumber": …, "description": …}, written by the stand-ins.
std::optional<PluggedInDescriptors> ReadPluggedInAs(const Json& converter, std::size_t index) {
    const auto found = converter.find("pluggedInAs");
    if (found == converter.end() || found->is_null()) return std::nullopt;
    const std::string where = ConverterPath(index, "pluggedInAs");
    if (!found->is_object()) Fail(where, "Objekt erwartet");
    // Once the object is there, both texts are mandatory; there is no half-filled result.
    return PluggedInDescriptors{ReadTextAt(*found, where, "serialNumber", std::nullopt),
                                ReadTextAt(*found, where, "description", std::nullopt)};
}

ConverterState ReadConverter(const Json& converter, std::size_t index) {
    if (!converter.is_object()) Fail(ConverterPath(index, ""), "Objekt erwartet");
    // Supplies the fallbacks for the two manufacturer texts; serial number and description have
    // none and must be in the file.
    const ConverterState defaults;
    ConverterState state;
    state.serialNumber = ReadText(converter, index, "serialNumber", std::nullopt);
    state.description = ReadText(converter, index, "description", std::nullopt);
    state.manufacturer = ReadText(converter, index, "manufacturer", defaults.manufacturer);
    state.manufacturerId = ReadText(converter, index, "manufacturerId", defaults.manufacturerId);
    state.comPort = ReadComPort(converter, index);
    state.chipId = ReadChipId(converter, index);
    // Edits the record that the new state already carries, so a converter without "eeprom" keeps
    // it unchanged.
    ReadEeprom(converter, index, state.eeprom);
    state.failingOperations = ReadFailures(converter, index);
    state.keptOnProgram = ReadKeptOnProgram(converter, index);
    state.pluggedInAs = ReadPluggedInAs(converter, index);
    return state;
}

bool ReadFlag(const Json& root, const char* key) {
    const auto flag = root.find(key);
    // A missing flag means false, but null is refused here, unlike for "comPort".
    if (flag == root.end()) return false;
    if (!flag->is_boolean())
        throw BenchFormatError(std::string(key) + ": true oder false erwartet");
    return flag->get<bool>();
}

BenchSetup ReadSetup(const Json& root) {
    if (!root.is_object()) throw BenchFormatError("ein JSON-Objekt wird erwartet");
    BenchSetup setup;
    setup.deviceCountFails = ReadFlag(root, "deviceCountFails");
    setup.listing.listsCurrentSerial = ReadFlag(root, "listsCurrentSerial");
    setup.listing.openPortListsNoSerial = ReadFlag(root, "openPortListsNoSerial");
    const auto converters = root.find("converters");
    // The list itself is mandatory, though it may be empty.
    if (converters == root.end()) throw BenchFormatError("converters: Feld fehlt");
    if (!converters->is_array()) throw BenchFormatError("converters: Liste erwartet");
    for (std::size_t i = 0; i < converters->size(); ++i) {
        setup.converters.push_back(ReadConverter((*converters)[i], i));
    }
    return setup;
}

Json ParseJson(std::string_view text) {
    // Checked before parsing so that a blank file gets a plain message instead of a position.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw BenchFormatError("die Datei ist leer");
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        throw BenchFormatError("kein gültiges JSON (" + PositionText(text, error.byte) + ")");
    }
}

void RenderEeprom(const FT_PROGRAM_DATA& eeprom, Json& converter) {
    // contains comes first because operator[] on a non-const object would insert a missing key.
    const bool hadEeprom = converter.contains("eeprom") && converter["eeprom"].is_object();
    Json fields = hadEeprom ? converter["eeprom"] : Json::object();
    // Drop whatever is not a field, or the file would not load again.
    for (auto it = fields.begin(); it != fields.end();) {
        // erase returns the iterator to the next entry; advancing the erased one would be invalid.
        it = FindFtScalarField(it.key()) == nullptr ? fields.erase(it) : std::next(it);
    }
    const FT_PROGRAM_DATA defaults = Ft232rDefaultRecord();
    for (const FtScalarField& field : FtScalarFields()) {
        const std::string name(field.name);
        const std::uint32_t value = ReadFtField(eeprom, field);
        // A field already in the file is brought up to date even if it equals the default; an
        // absent one is added only when it differs. With a default of 1 and a value of 1, a listed
        // 5 becomes 1, while an unlisted field stays out.
        if (fields.contains(name) || value != ReadFtField(defaults, field)) fields[name] = value;
    }
    // An "eeprom" object that was there stays, even if nothing is left in it; a new one appears
    // only with content.
    if (hadEeprom || !fields.empty()) converter["eeprom"] = std::move(fields);
}

// Works on a copy of the converter's former JSON, so keys not assigned here keep their content and
// place.
void RenderConverter(const ConverterState& state, Json& converter) {
    converter["serialNumber"] = Utf8FromLatin1(state.serialNumber);
    converter["description"] = Utf8FromLatin1(state.description);
    converter["manufacturer"] = Utf8FromLatin1(state.manufacturer);
    converter["manufacturerId"] = Utf8FromLatin1(state.manufacturerId);
    if (state.comPort) {
        converter["comPort"] = *state.comPort;
    } else if (converter.contains("comPort")) {
        // Null replaces an old port number; a file without the key stays without it, which
        // ReadComPort reads the same way.
        converter["comPort"] = nullptr;
    }
    if (state.chipId) converter["chipId"] = *state.chipId;
    if (state.pluggedInAs) {
        converter["pluggedInAs"] = {
            {"serialNumber", Utf8FromLatin1(state.pluggedInAs->serialNumber)},
            {"description", Utf8FromLatin1(state.pluggedInAs->description)}};
    } else {
        converter.erase("pluggedInAs");
    }
    RenderEeprom(state.eeprom, converter);
    // An existing "fail" list is rewritten even when no failure is left, otherwise the old entries
    // would come back at the next load.
    if (!state.failingOperations.empty() || converter.contains("fail")) {
        Json failing = Json::array();
        for (const ConverterOperation operation : state.failingOperations) {
            failing.push_back(std::string(ConverterOperationName(operation)));
        }
        converter["fail"] = std::move(failing);
    }
}

}  // namespace

// The result carries either the setup or an error text, with the other part empty.
BenchResult<BenchSetup> ParseBench(std::string_view jsonText) {
    try {
        return {ReadSetup(ParseJson(jsonText)), {}};
    } catch (const BenchFormatError& error) {
        return {std::nullopt, error.what()};
    }
}

BenchResult<std::string> RenderBench(const BenchSetup& setup, std::string_view originalText) {
    try {
        // An empty original starts a new object; one of blanks alone goes to ParseJson and is
        // refused.
        Json root = originalText.empty() ? Json::object() : ParseJson(originalText);
        if (!root.is_object()) throw BenchFormatError("ein JSON-Objekt wird erwartet");
        // False is written only over an existing key, so files that do not use a flag are not
        // filled with defaults.
        const auto writeFlag = [&root](const char* key, bool value) {
            if (value || root.contains(key)) root[key] = value;
        };
        writeFlag("deviceCountFails", setup.deviceCountFails);
        writeFlag("listsCurrentSerial", setup.listing.listsCurrentSerial);
        writeFlag("openPortListsNoSerial", setup.listing.openPortListsNoSerial);
        // A copy, because root's list is replaced below. Entries are matched by index, not by
        // serial number, so the setup must keep the file's order for unknown keys to stay with
        // their converter; surplus old entries are dropped.
        Json original = root.contains("converters") && root["converters"].is_array()
                            ? root["converters"]
                            : Json::array();
        Json converters = Json::array();
        for (std::size_t i = 0; i < setup.converters.size(); ++i) {
            Json converter =
                i < original.size() && original[i].is_object() ? original[i] : Json::object();
            RenderConverter(setup.converters[i], converter);
            converters.push_back(std::move(converter));
        }
        root["converters"] = std::move(converters);
        return {root.dump(2) + "\n", {}};
    } catch (const BenchFormatError& error) {
        return {std::nullopt, error.what()};
    } catch (const Json::exception& error) {
        // Reached, for example, when dump meets a string that is not valid UTF-8.
        return {std::nullopt, error.what()};
    }
}

namespace {

std::string FileError(const std::filesystem::path& path, std::string_view problem) {
    return "Prüfstand-Datei \"" + path.string() + "\": " + std::string(problem);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    // Binary mode turns off line-break translation, so error positions match the bytes in the
    // file.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    // Reaching the end does not set badbit; a read error does. An empty file sets failbit on the
    // text stream alone and comes back as an empty string.
    if (file.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

BenchResult<BenchSetup> LoadBenchFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return {std::nullopt, FileError(path, "nicht gefunden")};
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return {std::nullopt, FileError(path, "kann nicht gelesen werden")};
    BenchResult<BenchSetup> result = ParseBench(*text);
    // ParseBench knows no path, so the file name is put before its message here.
    if (!result.Ok()) result.error = FileError(path, result.error);
    return result;
}

// Returns an empty string on success, otherwise the error text.
std::string SaveBenchFile(const std::filesystem::path& path, const BenchSetup& setup) {
    std::string original;
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        std::optional<std::string> text = ReadWholeFile(path);
        // Stops here because saving without the old content would lose its unknown keys.
        if (!text) return FileError(path, "kann nicht gelesen werden");
        original = std::move(*text);
    }
    const BenchResult<std::string> rendered = RenderBench(setup, original);
    if (!rendered.Ok()) return FileError(path, rendered.error);

    // The temporary file lies beside the target, so the rename stays within one directory; the
    // random suffix keeps two writers from sharing a name.
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(std::random_device{}());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << *rendered.value;
        // Forces buffered bytes out, so that a full disk shows in the check that follows.
        file.flush();
        if (!file) {
            // Windows does not normally delete a file that is still open, so it is closed first.
            file.close();
            std::filesystem::remove(temporary, error);
            return FileError(path, "kann nicht geschrieben werden");
        }
    }
    // Runs after the block has closed the stream. Until it succeeds, the old file stays as it was.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return FileError(path, "kann nicht ersetzt werden");
    }
    return {};
}

#include "JournalFormat.h"

#include <nlohmann/json.hpp>

#include "FtScalarFields.h"

namespace {

using nlohmann::json;

constexpr char kHexDigits[] = "0123456789abcdef";

std::string ToHex(const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(kHexDigits[value >> 4]);
        hex.push_back(kHexDigits[value & 0x0F]);
    }
    return hex;
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

std::optional<std::string> FromHex(const std::string& hex, std::size_t maximumBytes) {
    if (hex.size() % 2 != 0 || hex.size() / 2 > maximumBytes) return std::nullopt;
    std::string bytes;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = HexValue(hex[at]);
        const int low = HexValue(hex[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') return std::nullopt;  // a stored string ends before its zero
        bytes.push_back(byte);
    }
    return bytes;
}

// A readable form beside the bytes, for a person reading the file: printable ASCII as it is,
// any other byte as \xhh. Never read back.
std::string Readable(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            text.push_back(byte);
        } else {
            text += "\\x";
            text.push_back(kHexDigits[value >> 4]);
            text.push_back(kHexDigits[value & 0x0F]);
        }
    }
    return text;
}

struct StringSlot {
    const char* name;
    std::string EepromRecord::*member;
    std::size_t maximum;  // bytes before the terminator
};
const StringSlot kStringSlots[] = {
    {"Manufacturer", &EepromRecord::manufacturer, FtProgramStrings::kManufacturerSize - 1},
    {"ManufacturerId", &EepromRecord::manufacturerId, FtProgramStrings::kManufacturerIdSize - 1},
    {"Description", &EepromRecord::description, FtProgramStrings::kDescriptionSize - 1},
    {"SerialNumber", &EepromRecord::serialNumber, FtProgramStrings::kSerialNumberSize - 1},
};

json RecordJson(const EepromRecord& record) {
    json strings = json::object();
    json text = json::object();
    for (const StringSlot& slot : kStringSlots) {
        strings[slot.name] = ToHex(record.*slot.member);
        text[slot.name] = Readable(record.*slot.member);
    }
    json fields = json::object();
    for (const FtScalarField& field : FtScalarFields())
        fields[std::string(field.name)] = ReadFtField(record.fields, field);
    return json{{"strings", strings}, {"text", text}, {"fields", fields}};
}

// Every string and every field must be there and in range: a record that would be written back
// must be whole.
std::optional<EepromRecord> RecordFromJson(const json& value) {
    if (!value.is_object() || !value.contains("strings") || !value.contains("fields"))
        return std::nullopt;
    const json& strings = value["strings"];
    const json& fields = value["fields"];
    if (!strings.is_object() || !fields.is_object()) return std::nullopt;
    EepromRecord record;
    for (const StringSlot& slot : kStringSlots) {
        const auto found = strings.find(slot.name);
        if (found == strings.end() || !found->is_string()) return std::nullopt;
        const std::optional<std::string> bytes = FromHex(found->get<std::string>(), slot.maximum);
        if (!bytes) return std::nullopt;
        record.*slot.member = *bytes;
    }
    for (const FtScalarField& field : FtScalarFields()) {
        const auto found = fields.find(std::string(field.name));
        if (found == fields.end() || !found->is_number_unsigned()) return std::nullopt;
        const auto number = found->get<std::uint64_t>();
        if (number > FtFieldMaximum(field)) return std::nullopt;
        WriteFtField(record.fields, field, static_cast<std::uint32_t>(number));
    }
    return record;
}

const char* ActionName(JournalAction action) {
    return action == JournalAction::Restore ? "restore" : "rewrite";
}

std::optional<std::string> StringOf(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<JournalEntry> EntryFromJson(const json& line) {
    JournalEntry entry;
    const auto id = StringOf(line, "id");
    const auto time = StringOf(line, "time");
    const auto action = StringOf(line, "action");
    const auto kind = StringOf(line, "deviceKind");
    if (!id || id->empty() || !time || !action || !kind) return std::nullopt;
    if (*action != "rewrite" && *action != "restore") return std::nullopt;
    entry.id = *id;
    entry.time = *time;
    entry.program = StringOf(line, "program").value_or("");
    entry.version = StringOf(line, "version").value_or("");
    entry.action = *action == "restore" ? JournalAction::Restore : JournalAction::Rewrite;
    entry.restores = StringOf(line, "restores").value_or("");
    entry.deviceKind = *kind;
    const auto index = line.find("converterIndex");
    if (index == line.end() || !index->is_number_integer()) return std::nullopt;
    const auto indexValue = index->get<std::int64_t>();
    if (indexValue < 0 || indexValue > INT32_MAX) return std::nullopt;
    entry.converterIndex = static_cast<std::int32_t>(indexValue);
    if (const auto port = line.find("comPort"); port != line.end() && port->is_number_integer()) {
        const auto portValue = port->get<std::int64_t>();
        if (portValue >= 0 && portValue <= INT32_MAX)
            entry.comPort = static_cast<std::int32_t>(portValue);
    }
    const auto read = line.find("read");
    const auto write = line.find("write");
    if (read == line.end() || write == line.end()) return std::nullopt;
    const std::optional<EepromRecord> readRecord = RecordFromJson(*read);
    const std::optional<EepromRecord> writeRecord = RecordFromJson(*write);
    if (!readRecord || !writeRecord) return std::nullopt;
    entry.read = *readRecord;
    entry.write = *writeRecord;
    return entry;
}

std::optional<JournalOutcomeLine> OutcomeFromJson(const json& line) {
    JournalOutcomeLine outcome;
    const auto entry = StringOf(line, "entry");
    const auto name = StringOf(line, "outcome");
    if (!entry || !name) return std::nullopt;
    const std::optional<JournalOutcome> value = JournalOutcomeFromName(*name);
    if (!value) return std::nullopt;
    outcome.entryId = *entry;
    outcome.time = StringOf(line, "time").value_or("");
    outcome.outcome = *value;
    if (const auto fields = line.find("differingFields");
        fields != line.end() && fields->is_array()) {
        for (const json& field : *fields)
            if (field.is_string()) outcome.differingFields.push_back(field.get<std::string>());
    }
    if (const auto readBack = line.find("readBack"); readBack != line.end())
        outcome.readBack = RecordFromJson(*readBack);
    return outcome;
}

}  // namespace

const char* JournalOutcomeName(JournalOutcome outcome) {
    switch (outcome) {
        case JournalOutcome::Checked:
            return "checked";
        case JournalOutcome::ReadBackDiffers:
            return "readBackDiffers";
        case JournalOutcome::ReadBackFailed:
            return "readBackFailed";
        case JournalOutcome::ProgramFailed:
            return "programFailed";
    }
    return "programFailed";
}

std::optional<JournalOutcome> JournalOutcomeFromName(const std::string& name) {
    for (const JournalOutcome outcome :
         {JournalOutcome::Checked, JournalOutcome::ReadBackDiffers, JournalOutcome::ReadBackFailed,
          JournalOutcome::ProgramFailed})
        if (name == JournalOutcomeName(outcome)) return outcome;
    return std::nullopt;
}

std::string EntryLine(const JournalEntry& entry) {
    json line{{"format", kJournalFormatVersion},
              {"type", "entry"},
              {"id", entry.id},
              {"time", entry.time},
              {"program", entry.program},
              {"version", entry.version},
              {"action", ActionName(entry.action)},
              {"converterIndex", entry.converterIndex},
              {"deviceKind", entry.deviceKind}};
    if (entry.action == JournalAction::Restore) line["restores"] = entry.restores;
    line["comPort"] = entry.comPort ? json(*entry.comPort) : json(nullptr);
    line["read"] = RecordJson(entry.read);
    line["write"] = RecordJson(entry.write);
    // Program and device kind come from us; anything odd in them must not break the line.
    return line.dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
}

std::string OutcomeLine(const JournalOutcomeLine& outcome) {
    json line{{"format", kJournalFormatVersion},
              {"type", "outcome"},
              {"entry", outcome.entryId},
              {"time", outcome.time},
              {"outcome", JournalOutcomeName(outcome.outcome)}};
    if (!outcome.differingFields.empty()) line["differingFields"] = outcome.differingFields;
    if (outcome.readBack) line["readBack"] = RecordJson(*outcome.readBack);
    return line.dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
}

std::optional<JournalLine> ParseJournalLine(const std::string& text) {
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return std::nullopt;
    const auto format = line.find("format");
    if (format == line.end() || !format->is_number_integer() ||
        format->get<std::int64_t>() != kJournalFormatVersion)
        return std::nullopt;
    const auto type = StringOf(line, "type");
    if (type == "entry") {
        if (auto entry = EntryFromJson(line)) return JournalLine{std::move(*entry)};
    } else if (type == "outcome") {
        if (auto outcome = OutcomeFromJson(line)) return JournalLine{std::move(*outcome)};
    }
    return std::nullopt;
}

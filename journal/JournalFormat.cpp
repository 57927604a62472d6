#include "JournalFormat.h"

#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "ChipId.h"
#include "Ft232rFieldTable.h"
#include "FtStatusCodes.h"
#include "OldRecordFields.h"
#include "RecordBytes.h"

namespace {

using nlohmann::json;

constexpr char kHexDigits[] = "0123456789abcdef";

std::string ToHex(const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // Without this cast a byte such as 0xE9 could be negative as a plain char and index
        // outside kHexDigits; as unsigned it gives the digits 14 and 9, "e9".
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(kHexDigits[value >> 4]);
        hex.push_back(kHexDigits[value & 0x0F]);
    }
    return hex;
}

// Takes capitals too, although ToHex writes small letters. The result -1 marks a character that is
// no hex digit, so callers test both halves before they combine them.
int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Decodes one format 1 string. An odd number of digits or more than `maximumBytes` bytes is
// refused before anything is decoded, while an empty text is a valid empty string.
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

// Ties a string's name in the JSON to its member and its limit. RecordFromJson, ChangesJson and
// ApplyChanges share the table built from it, so they agree on names and on which strings a record
// has.
struct StringSlot {
    const char* name;
    std::string EepromRecord::*member;
    std::size_t maximum;  // bytes before the terminator
};
// The names are part of the stored lines: after a rename here, format 1 records that carry the old
// name no longer load, since RecordFromJson insists on finding each slot.
const StringSlot kStringSlots[] = {
    {"Manufacturer", &EepromRecord::manufacturer, EepromStringLimits::kManufacturer},
    {"ManufacturerId", &EepromRecord::manufacturerId, EepromStringLimits::kManufacturerId},
    {"Description", &EepromRecord::description, EepromStringLimits::kDescription},
    {"SerialNumber", &EepromRecord::serialNumber, EepromStringLimits::kSerialNumber},
};

// Format 1: every string and every field must be there and in range: a record that would be
// written back must be whole.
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
    if (!ReadOldFieldsJson(fields, record.fields)) return std::nullopt;
    return record;
}

// Formats 2 to 4 keep a record as its bytes once (RecordBytes) and a record derived from it as the
// fields that differ, readable: the strings as text (each byte as the character of the same
// number, so any byte comes back exactly), the fields as numbers.
std::string TextOfBytes(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x80) {
            text.push_back(byte);
        } else {
            // Bytes from 0x80 up become two UTF-8 bytes. For 0xE9 the top two bits give 0xC0 | 3 =
            // 0xC3 and the low six give 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (value >> 6)));
            text.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        }
    }
    return text;
}

// Reverses TextOfBytes. The limit applies to the decoded bytes, not to the text, which can be
// twice as long, so it is tested at the end.
std::optional<std::string> BytesOfText(const std::string& text, std::size_t maximumBytes) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto lead = static_cast<unsigned char>(text[at]);
        unsigned value = lead;
        if (lead >= 0x80) {
            // Only characters up to U+00FF stand for a byte.
            if ((lead != 0xC2 && lead != 0xC3) || at + 1 >= text.size()) return std::nullopt;
            const auto next = static_cast<unsigned char>(text[++at]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9 again. The lead bytes C0 and C1 were refused
            // above, so a byte has just one accepted spelling.
            value = ((lead & 0x03u) << 6) | (next & 0x3Fu);
        }
        // A zero can't be part of a record string, and RecordFromBytes refuses it as well.
        if (value == 0) return std::nullopt;
        bytes.push_back(static_cast<char>(value));
    }
    if (bytes.size() > maximumBytes) return std::nullopt;
    return bytes;
}

json ChangesJson(const EepromRecord& from, const EepromRecord& to) {
    json changes = json::object();
    for (const StringSlot& slot : kStringSlots)
        if (from.*slot.member != to.*slot.member) changes[slot.name] = TextOfBytes(to.*slot.member);
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        if (from.fields[row.field] != to.fields[row.field])
            changes[std::string(row.name)] = to.fields[row.field];
    return changes;
}

// Every name must be a string or a field of the record and every value in range; anything else
// means a damaged line, which must not give a record that was never written.
// Format 4 names the FT232R's fields; formats 2 and 3 named the vendor record's (OldRecordFields).
bool TakeFieldChange(const std::string& name, const json& value, std::int64_t format,
                     Ft232rFieldValues& fields) {
    if (format < 4) return TakeOldFieldChange(name, value, fields);
    const Ft232rFieldRow* row = FindFt232rFieldRow(name);
    if (row == nullptr || !value.is_number_unsigned()) return false;
    const auto number = value.get<std::uint64_t>();
    if (number > 0xFFFF) return false;
    fields[row->field] = static_cast<std::uint16_t>(number);
    return true;
}

std::optional<EepromRecord> ApplyChanges(EepromRecord record, const json& changes,
                                         std::int64_t format) {
    if (!changes.is_object()) return std::nullopt;
    for (const auto& [name, value] : changes.items()) {
        const StringSlot* slot = nullptr;
        for (const StringSlot& candidate : kStringSlots)
            if (name == candidate.name) slot = &candidate;
        if (slot != nullptr) {
            if (!value.is_string()) return std::nullopt;
            std::optional<std::string> bytes =
                BytesOfText(value.get_ref<const std::string&>(), slot->maximum);
            if (!bytes) return std::nullopt;
            record.*slot->member = std::move(*bytes);
            continue;
        }
        if (!TakeFieldChange(name, value, format, record.fields)) return std::nullopt;
    }
    return record;
}

std::optional<EepromRecord> RecordFromHexBytes(const json& value, std::int64_t format) {
    if (!value.is_string()) return std::nullopt;
    const std::string& hex = value.get_ref<const std::string&>();
    std::string bytes;
    if (hex.size() % 2 != 0) return std::nullopt;
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const int high = HexValue(hex[at]);
        const int low = HexValue(hex[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return format < 4 ? OldRecordFromBytes(bytes) : RecordFromBytes(bytes);
}

const char* ActionName(JournalAction action) {
    return action == JournalAction::Restore ? "restore" : "rewrite";
}

// A missing key and a value of another type look the same to the caller, who decides whether that
// refuses the line, as for "id", or falls back to empty text, as for "program".
std::optional<std::string> StringOf(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Nothing stands for a missing, mistyped or too large value alike. EntryFromJson rules out missing
// and null before it calls this, so there nothing means damage.
std::optional<std::uint32_t> ChipIdOf(const json& line) {
    const auto found = line.find("chipId");
    if (found == line.end() || !found->is_number_unsigned()) return std::nullopt;
    const auto value = found->get<std::uint64_t>();
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Formats 1 and 2 gave COMn's n as "comPort"; a value that is no COM number there counts as no
// port, as those versions read it. Formats 3 and 4 give the name as "port"; there a value that is
// neither null nor a port's name is damage, and the line is passed over.
std::optional<PortName> PortOf(const json& line, std::int64_t format) {
    // Two kinds of "nothing" leave this function: an empty PortName means the entry has no port
    // and is kept, while nullopt makes EntryFromJson refuse the line.
    if (format < 3) {
        const auto number = line.find("comPort");
        if (number == line.end() || !number->is_number_integer()) return PortName();
        return PortName::FromComNumber(number->get<std::int64_t>());
    }
    const auto name = line.find("port");
    if (name == line.end() || name->is_null()) return PortName();
    if (!name->is_string()) return std::nullopt;
    return PortName::FromText(name->get_ref<const std::string&>());
}

std::optional<JournalEntry> EntryFromJson(const json& line, std::int64_t format) {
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
    // Only a restore undoes an entry; a "restores" beside another action is not kept, since
    // the line written again would not carry it.
    if (entry.action == JournalAction::Restore)
        entry.restores = StringOf(line, "restores").value_or("");
    entry.deviceKind = *kind;
    const auto index = line.find("converterIndex");
    if (index == line.end() || !index->is_number_integer()) return std::nullopt;
    const auto indexValue = index->get<std::int64_t>();
    if (indexValue < 0 || indexValue > INT32_MAX) return std::nullopt;
    entry.converterIndex = static_cast<std::int32_t>(indexValue);
    const std::optional<PortName> port = PortOf(line, format);
    if (!port) return std::nullopt;
    entry.port = *port;
    const auto read = line.find("read");
    const auto write = line.find("write");
    if (read == line.end() || write == line.end()) return std::nullopt;
    std::optional<EepromRecord> readRecord;
    std::optional<EepromRecord> writeRecord;
    if (format == 1) {
        readRecord = RecordFromJson(*read);
        writeRecord = RecordFromJson(*write);
    } else {
        readRecord = RecordFromHexBytes(*read, format);
        if (readRecord) writeRecord = ApplyChanges(*readRecord, *write, format);
    }
    if (!readRecord || !writeRecord) return std::nullopt;
    if (const auto chip = line.find("chipId"); chip != line.end() && !chip->is_null()) {
        entry.chipId = ChipIdOf(line);
        // A chip ID that cannot be read would let a restore pass over the chip check.
        if (!entry.chipId) return std::nullopt;
    }
    // Absent in entries written before the marks existed: usable, and read whole.
    if (const auto usable = line.find("chipIdUsable"); usable != line.end()) {
        if (!usable->is_boolean()) return std::nullopt;
        entry.chipIdUsable = usable->get<bool>();
    }
    if (const auto unknown = line.find("readUnknown"); unknown != line.end()) {
        if (!unknown->is_boolean()) return std::nullopt;
        entry.readUnknown = unknown->get<bool>();
    }
    entry.read = *readRecord;
    entry.write = *writeRecord;
    return entry;
}

std::optional<JournalOutcomeLine> OutcomeFromJson(const json& line, std::int64_t format) {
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
    // The library's status of a failed programming call or read-back; its name is only for
    // people reading the line and is made again from the number.
    if (const auto status = line.find("status"); status != line.end()) {
        if (!status->is_number_unsigned() || status->get<std::uint64_t>() > UINT32_MAX)
            return std::nullopt;
        outcome.status = static_cast<FtStatus>(status->get<std::uint64_t>());
    }
    if (const auto same = line.find("readBackIsWrite"); same != line.end()) {
        if (!same->is_boolean() || line.contains("readBack")) return std::nullopt;
        outcome.readBackIsWrite = same->get<bool>();
    } else if (const auto readBack = line.find("readBack"); readBack != line.end()) {
        outcome.readBack =
            format == 1 ? RecordFromJson(*readBack) : RecordFromHexBytes(*readBack, format);
        // A read-back that cannot be read is a damaged line, not one without a read-back.
        if (!outcome.readBack) return std::nullopt;
    }
    return outcome;
}

}  // namespace

std::optional<std::uint32_t> UsableChipIdOf(const JournalEntry& entry) {
    if (!entry.chipId || !entry.chipIdUsable || IsFillerChipId(*entry.chipId)) return std::nullopt;
    return entry.chipId;
}

std::string ChipIdText(std::uint32_t chipId) {
    std::string text = "0x";
    // Runs from the top four bits down and keeps leading zeros, so the text has a fixed width:
    // 0x1A2B gives "0x00001a2b".
    for (int shift = 28; shift >= 0; shift -= 4)
        text.push_back(kHexDigits[(chipId >> shift) & 0xF]);
    return text;
}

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
    // Reached only by a value outside the enumeration.
    return "programFailed";
}

// Compares against the names JournalOutcomeName gives, so both directions agree. A new outcome has
// to join the list below, or lines carrying it are written but refused when read.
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
    line["port"] = entry.port.IsEmpty() ? json(nullptr) : json(entry.port.Text());
    line["chipId"] = entry.chipId ? json(*entry.chipId) : json(nullptr);
    if (!entry.chipIdUsable) line["chipIdUsable"] = false;
    if (entry.readUnknown) line["readUnknown"] = true;
    line["read"] = ToHex(RecordBytes(entry.read));
    line["write"] = ChangesJson(entry.read, entry.write);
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
    if (outcome.status) {
        line["status"] = *outcome.status;
        line["statusName"] = FtStatusName(*outcome.status);
    }
    // Most read-backs are the written record itself: said in a word instead of repeated.
    if (outcome.readBackIsWrite) {
        // Takes precedence over `readBack`, so the two keys never stand in one line, which
        // OutcomeFromJson would refuse.
        line["readBackIsWrite"] = true;
    } else if (outcome.readBack) {
        line["readBack"] = ToHex(RecordBytes(*outcome.readBack));
    }
    // Indent -1 gives the compact form without blanks that CJournalIndex searches for, such as
    // "type":"outcome". Control characters are escaped, so the closing newline is the only one,
    // and invalid UTF-8 is replaced where dump would otherwise throw.
    return line.dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
}

std::optional<JournalLine> ParseJournalLine(const std::string& text) {
    // With exceptions turned off, text that is not JSON, such as a line cut off midway, comes back
    // as a discarded value.
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object()) return std::nullopt;
    const auto format = line.find("format");
    if (format == line.end() || !format->is_number_integer()) return std::nullopt;
    const std::int64_t version = format->get<std::int64_t>();
    if (version < 1 || version > kJournalFormatVersion) return std::nullopt;
    const auto type = StringOf(line, "type");
    // A missing type is an empty optional and equals neither name, so it ends at the final return,
    // as does a line whose entry or outcome was refused.
    if (type == "entry") {
        if (auto entry = EntryFromJson(line, version)) return JournalLine{std::move(*entry)};
    } else if (type == "outcome") {
        if (auto outcome = OutcomeFromJson(line, version)) return JournalLine{std::move(*outcome)};
    }
    return std::nullopt;
}

// Uses the same small letters as the "read" and "readBack" values. A hit is only a hint: the
// digits can also match across two strings or half a byte off, as "12" does in "4123".
std::string JournalHexText(const std::string& bytes) {
    return ToHex(bytes);
}

std::string JournalStringToken(const std::string& bytes) {
    return json(TextOfBytes(bytes)).dump(-1, ' ', true, json::error_handler_t::replace);
}

/*
 * Turns a bench file's JSON, or one command-line argument, into SimulatedPort records with checked
 * device settings. Both routes end in ParseDevice: the argument is first rebuilt as a JSON object,
 * so the same names, ranges and messages apply. ParseDevice refuses unknown keys, reads the plain
 * fields through FieldReader, then lets ApplyShorthands override them, and checks sizes last.
 * Failures come back as false with a message in error, and the output may then be partly filled.
 */
#include "Bench.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace devsim {
namespace {

using nlohmann::json;

struct KindEntry {
    const char* name;
    DeviceKind kind;
};

// A kind left out of this table cannot be named in a bench file, and KindName returns "?" for it.
constexpr KindEntry kKinds[] = {
    {"stick", DeviceKind::Stick},
    {"tk", DeviceKind::HandUnit},
    {"kpe", DeviceKind::ConfigTool},
    {"silent", DeviceKind::Silent},
    {"garbage", DeviceKind::Garbage},
    {"absent", DeviceKind::Absent},
    // Other names for the same kinds (KindName gives the first).
    {"handunit", DeviceKind::HandUnit},
    {"configtool", DeviceKind::ConfigTool},
};

// The 40 bytes a garbage device answers when the bench names none: no frame of any protocol.
Bytes DefaultGarbage() {
    Bytes bytes;
    // A fixed non-zero start makes the bytes the same on every run; from zero the shifts and XORs
    // would yield only zeros.
    std::uint32_t state = 0x2545F491u;
    for (int i = 0; i < 40; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return bytes;
}

// Reads optional fields of one JSON object. A missing field counts as success and leaves the
// output alone, so defaults must be in place before the call. A wrong one stores a message and
// returns false, which lets calls be chained with && and stop at the first fault. It holds a
// reference, so the JSON object must outlive the reader.
class FieldReader {
public:
    FieldReader(const json& object, std::string where)
        : m_object(object), m_where(std::move(where)) {}

    bool Int(const char* name, int low, int high, int& out) {
        const auto it = m_object.find(name);
        if (it == m_object.end()) return true;
        // The type test comes first because get would throw on a string, for example. The range is
        // compared in 64 bits, so 4294967297 is refused instead of being cut to 1.
        if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high)
            return Fail(name,
                        "an integer from " + std::to_string(low) + " to " + std::to_string(high));
        out = static_cast<int>(it->get<long long>());
        return true;
    }
    bool Byte(const char* name, std::uint8_t& out) {
        // Starts from the present value, so that a missing field writes the same byte back.
        int value = out;
        if (!Int(name, 0, 255, value)) return false;
        out = static_cast<std::uint8_t>(value);
        return true;
    }
    bool Bool(const char* name, bool& out) {
        const auto it = m_object.find(name);
        if (it == m_object.end()) return true;
        if (!it->is_boolean()) return Fail(name, "true or false");
        out = it->get<bool>();
        return true;
    }
    bool HexBytes(const char* name, Bytes& out) {
        const auto it = m_object.find(name);
        if (it == m_object.end()) return true;
        // Stays empty for a value that is not a string, so that case and unreadable hex share one
        // error.
        std::optional<Bytes> bytes;
        if (it->is_string()) bytes = ParseHex(it->get<std::string>());
        if (!bytes) return Fail(name, "a string of hex bytes such as \"81 02 00\"");
        out = *bytes;
        return true;
    }
    bool IntList(const char* name, int low, int high, std::vector<int>& out) {
        const auto it = m_object.find(name);
        if (it == m_object.end()) return true;
        if (!it->is_array()) return Fail(name, "a list of integers");
        // The file's list replaces the default instead of adding to it. A bad item further on
        // leaves the earlier ones in out, which is why callers drop the device on false.
        out.clear();
        for (const json& item : *it) {
            if (!item.is_number_integer() || item.get<long long>() < low ||
                item.get<long long>() > high)
                return Fail(name, "a list of integers from " + std::to_string(low) + " to " +
                                      std::to_string(high));
            out.push_back(static_cast<int>(item.get<long long>()));
        }
        return true;
    }
    const std::string& Error() const { return m_error; }
    bool Fail(const std::string& name, const std::string& expected) {
        m_error = m_where + ": \"" + name + "\" must be " + expected;
        return false;
    }

private:
    const json& m_object;
    std::string m_where;
    std::string m_error;
};

// The bench's shorthand keys, each put in terms of the keys above.
bool ApplyShorthands(const json& object, const std::string& where, DeviceConfig& device,
                     std::string& error) {
    // Runs after the plain fields have been read, so a shorthand wins over them: "followUp":
    // "wrong" replaces any followUpAnswer given beside it.
    FieldReader reader(object, where);
    bool ignoreFirst = false;
    // The length is range-checked whenever it is given, but only tk-long uses it.
    int length = 255;
    if (!reader.Bool("ignoreFirst", ignoreFirst) || !reader.Int("length", 252, 255, length)) {
        error = reader.Error();
        return false;
    }
    // Raises the count to at least one without lowering a larger one: 0 becomes 1, 3 stays 3.
    if (ignoreFirst) device.ignoreProbes = std::max(device.ignoreProbes, 1);
    const auto text = [&object](const char* key) {
        const auto it = object.find(key);
        // The "?" for a value that is not a string matches none of the accepted words, so it ends
        // in the error for a wrong word.
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string("?");
    };
    if (object.contains("followUp")) {
        const std::string followUp = text("followUp");
        if (followUp != "ok" && followUp != "wrong") {
            error = where + ": \"followUp\" must be \"ok\" or \"wrong\"";
            return false;
        }
        device.followUpAnswer = followUp == "ok" ? 0x00 : 0x01;
    }
    if (!object.contains("misbehave")) return true;
    const std::string misbehave = text("misbehave");
    const DeviceKind kind = device.kind;
    // Only these kinds build frames of their own. The others accept "none" and nothing else.
    const bool answering =
        kind == DeviceKind::Stick || kind == DeviceKind::HandUnit || kind == DeviceKind::ConfigTool;
    if (misbehave == "none") return true;
    if (misbehave == "preamble" && answering) {
        // One whole frame of the device's protocol that is no answer, ahead of the answer.
        if (kind == DeviceKind::Stick) device.before = StickFrame(0x05, 0x00);
        if (kind == DeviceKind::HandUnit) device.before = HandUnitFrame(kHandUnitProbeType, {});
        if (kind == DeviceKind::ConfigTool) device.before = ConfigToolFrame({0x01}, {});
        return true;
    }
    if (misbehave == "split" && answering) {
        // One leading piece is enough, because Device::Answer sends whatever remains as a last
        // piece: 8 bytes of a stick's answer, then the rest 30 ms later.
        device.split = {kind == DeviceKind::Stick ? 8 : 2};
        device.splitGapMs = 30;
        return true;
    }
    if (misbehave == "kpe-count0" && kind == DeviceKind::ConfigTool) {
        // The second byte is the count, here zero. Setting answer replaces the built frame whole,
        // so answerAddress, answerData and badChecksum no longer have any effect.
        device.answer = {0x02, 0x00, 0x81, 0x03};
        return true;
    }
    if (misbehave == "kpe-badsum" && kind == DeviceKind::ConfigTool) {
        device.answer = {0x02, 0x01, 0x81, 0x00, 0x03};
        return true;
    }
    if (misbehave == "tk-long" && kind == DeviceKind::HandUnit) {
        // Any answerData from the file is overwritten: length 255 gives the bytes 00, 01 and so on
        // up to FE.
        device.answerData.resize(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < device.answerData.size(); ++i)
            device.answerData[i] = static_cast<std::uint8_t>(i);
        return true;
    }
    // Reached both by an unknown word and by a known one that does not fit the kind, such as
    // tk-long on a stick.
    error = where + ": \"misbehave\": \"" + misbehave + "\" is not one for a " + KindName(kind) +
            " (none, preamble, split, kpe-count0, kpe-badsum, tk-long)";
    return false;
}

bool ParseDevice(const json& object, const std::string& where, DeviceConfig& device,
                 std::string& error) {
    // A new field must be listed here as well as read below, or every bench file that uses it is
    // refused. Refusing unknown names turns a misspelt key into an error instead of a silently
    // kept default.
    static const std::set<std::string> known = {
        "kind",         "mode",      "followUpAnswer", "answerType", "answerAddress", "answerData",
        "ignoreProbes", "delayMs",   "split",          "splitGapMs", "before",        "badChecksum",
        "checkLine",    "reply",     "intervalMs",     "comment",    "answer",        "ignoreFirst",
        "followUp",     "misbehave", "length"};
    if (!object.is_object()) {
        error = where + ": must be an object";
        return false;
    }
    for (const auto& item : object.items()) {
        if (!known.count(item.key())) {
            error = where + ": unknown field \"" + item.key() + "\"";
            return false;
        }
    }
    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string()) {
        error = where +
                ": \"kind\" must name the device (stick, tk or handunit, kpe or "
                "configtool, silent, garbage, absent)";
        return false;
    }
    bool found = false;
    for (const KindEntry& entry : kKinds) {
        if (kind->get<std::string>() == entry.name) {
            device.kind = entry.kind;
            found = true;
        }
    }
    if (!found) {
        error = where + ": unknown kind \"" + kind->get<std::string>() + "\"";
        return false;
    }
    FieldReader reader(object, where);
    // Read through a temporary because an unset mode differs from mode 0: unset makes the stick
    // echo the requested mode, while 0 is answered as 0.
    if (object.contains("mode")) {
        std::uint8_t mode = 0;
        if (!reader.Byte("mode", mode)) {
            error = reader.Error();
            return false;
        }
        device.mode = mode;
    }
    // Must come before the reads below, so that a "reply" in the file replaces it. It is filled in
    // for every kind, although only a garbage device sends it.
    device.reply = DefaultGarbage();
    // The chain stops at the first bad field, so the reader's message is about that one.
    const bool ok = reader.Byte("followUpAnswer", device.followUpAnswer) &&
                    reader.Byte("answerType", device.answerType) &&
                    reader.Byte("answerAddress", device.answerAddress) &&
                    reader.HexBytes("answerData", device.answerData) &&
                    reader.Int("ignoreProbes", 0, 1000000, device.ignoreProbes) &&
                    reader.Int("delayMs", 0, 600000, device.delayMs) &&
                    reader.IntList("split", 1, 300, device.split) &&
                    reader.Int("splitGapMs", 0, 600000, device.splitGapMs) &&
                    reader.HexBytes("before", device.before) &&
                    reader.Bool("badChecksum", device.badChecksum) &&
                    reader.Bool("checkLine", device.checkLine) &&
                    reader.HexBytes("reply", device.reply) &&
                    reader.Int("intervalMs", 0, 600000, device.intervalMs);
    if (!ok || !reader.HexBytes("answer", device.answer)) {
        error = reader.Error();
        return false;
    }
    if (!ApplyShorthands(object, where, device, error)) return false;
    // Checked after the shorthands because tk-long fills answerData too. A hand unit's frame gives
    // its payload length in one byte, hence 255.
    if (device.kind == DeviceKind::HandUnit && device.answerData.size() > 255) {
        error = where + ": \"answerData\" of a tk holds at most 255 bytes";
        return false;
    }
    if (device.kind == DeviceKind::ConfigTool && device.answerData.size() > 251) {
        error = where + ": \"answerData\" of a kpe holds at most 251 bytes";
        return false;
    }
    return true;
}

// Value of a command-line key as the JSON type that the bench file uses for it.
bool ArgumentValue(const std::string& key, const std::string& text, json& value) {
    // Keys in neither set are taken as numbers. An unknown key with a numeric value therefore
    // passes here and is refused by ParseDevice as an unknown field.
    static const std::set<std::string> textKeys = {
        "answerData", "before", "reply", "answer", "kind", "comment", "followUp", "misbehave"};
    static const std::set<std::string> boolKeys = {"badChecksum", "checkLine", "ignoreFirst"};
    if (textKeys.count(key)) {
        value = text;
        return true;
    }
    if (boolKeys.count(key)) {
        if (text != "true" && text != "false") return false;
        value = text == "true";
        return true;
    }
    auto number = [](const std::string& digits, json& out) {
        // Nine digits at most, so the largest value is 999999999 and the conversion cannot
        // overflow. A sign is refused, as is an empty text.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out = std::stoll(digits);
        return true;
    };
    if (key == "split") {
        value = json::array();
        std::size_t start = 0;
        for (;;) {
            // For "8:14" the first round takes "8" and moves start to 2. The second finds no
            // colon, so the huge length makes substr take the rest, "14". A trailing colon leaves
            // an empty item, which number refuses.
            const std::size_t end = text.find(':', start);
            json item;
            if (!number(text.substr(start, end - start), item)) return false;
            value.push_back(item);
            if (end == std::string::npos) return true;
            start = end + 1;
        }
    }
    return number(text, value);
}

}  // namespace

void PlaceLinks(std::vector<SimulatedPort>& ports, const std::string& dir) {
    for (SimulatedPort& port : ports) port.link = dir + "/com" + std::to_string(port.comPort);
}

bool ParseDeviceArgument(const std::string& argument, SimulatedPort& port, std::string& error) {
    // Looks for the last equals sign before the first comma, so the path may contain one itself:
    // "/tmp/a=b/com3=stick,mode=2" splits just before "stick". Without a comma the search covers
    // the whole argument.
    const std::size_t equals = argument.rfind('=', argument.find(','));
    if (equals == std::string::npos || equals == 0) {
        error = "\"" + argument + "\": a port is given as PATH/comN=KIND[,key=value...]";
        return false;
    }
    // Clears whatever the caller's record held, so settings of an earlier argument cannot carry
    // over.
    port = SimulatedPort{};
    port.link = argument.substr(0, equals);
    const std::size_t slash = port.link.rfind('/');
    const std::string name = port.link.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string digits = name.size() > 3 ? name.substr(3) : "";
    // The order matters: stoi throws on text without digits and on numbers too large for an int,
    // so length and characters are tested first. Leading zeros pass, so com007 is port 7; "Com7"
    // does not.
    if (name.size() <= 3 || (name.compare(0, 3, "com") != 0 && name.compare(0, 3, "COM") != 0) ||
        digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 3 ||
        std::stoi(digits) < 1 || std::stoi(digits) > 255) {
        error = "\"" + argument + "\": the link must be named comN, N from 1 to 255";
        return false;
    }
    port.comPort = std::stoi(digits);
    // Collects the settings as a bench file would hold them, to be checked by ParseDevice in one
    // go.
    json device = json::object();
    std::size_t start = equals + 1;
    bool first = true;
    for (;;) {
        const std::size_t end = argument.find(',', start);
        const std::string item = argument.substr(start, end - start);
        if (first) {
            // The first item is the bare kind. A key given again later, "kind" included, replaces
            // the earlier value.
            device["kind"] = item;
            first = false;
        } else {
            const std::size_t is = item.find('=');
            const std::string key = item.substr(0, is);
            json value;
            // The missing equals sign is tested first, since without one there is no value text to
            // pass on.
            if (is == std::string::npos || !ArgumentValue(key, item.substr(is + 1), value)) {
                error = "\"" + argument + "\": \"" + item + "\" is not key=value of the right type";
                return false;
            }
            device[key] = value;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return ParseDevice(device, "\"" + argument + "\"", port.device, error);
}

const char* KindName(DeviceKind kind) {
    // Aliases stand further down the table, so HandUnit gives "tk" and never "handunit".
    for (const KindEntry& entry : kKinds)
        if (entry.kind == kind) return entry.name;
    return "?";
}

bool ParseBench(const std::string& text, std::vector<SimulatedPort>& ports, std::string& error) {
    ports.clear();
    // The arguments mean no callback, no exception on bad input, and comments allowed. A syntax
    // error shows up as a discarded value.
    const json bench = json::parse(text, nullptr, false, true);
    if (bench.is_discarded()) {
        error = "the bench file is not valid JSON";
        return false;
    }
    const auto converters = bench.is_object() ? bench.find("converters") : bench.end();
    // The end iterator stands both for a top level that is no object and for a missing key, so one
    // test covers both.
    if (converters == bench.end() || !converters->is_array()) {
        error = "the bench file needs a list \"converters\"";
        return false;
    }
    std::set<int> used;
    for (std::size_t index = 0; index < converters->size(); ++index) {
        const json& converter = (*converters)[index];
        const std::string where = "converter " + std::to_string(index);
        if (!converter.is_object()) {
            error = where + ": must be an object";
            return false;
        }
        const auto port = converter.find("comPort");
        // A converter without a port is passed over before its device object is looked at, so that
        // object is not checked. The same goes for -1 below.
        if (port == converter.end() || port->is_null()) continue;
        // The integer test has to stay first, because get throws on a value that is not a number.
        if (!port->is_number_integer() || port->get<long long>() == 0 ||
            port->get<long long>() > 255 || port->get<long long>() < -1) {
            error = where + ": \"comPort\" must be a COM port number from 1 to 255, -1 or null";
            return false;
        }
        if (port->get<long long>() == -1) continue;
        SimulatedPort simulated;
        simulated.comPort = static_cast<int>(port->get<long long>());
        // This is the place in the file, not in ports. If converter 0 has no port and converter 1
        // is COM3, ports[0].converter is 1.
        simulated.converter = index;
        // The insert reports false for a number already present, which catches two converters on
        // one port.
        if (!used.insert(simulated.comPort).second) {
            error = where + ": COM" + std::to_string(simulated.comPort) + " is given twice";
            return false;
        }
        const auto device = converter.find("device");
        // Without a device object the default configuration stays, which is a silent device. The
        // link is still empty at this point; PlaceLinks fills it.
        if (device != converter.end() &&
            !ParseDevice(*device, where + " device", simulated.device, error)) {
            return false;
        }
        ports.push_back(simulated);
    }
    return true;
}

bool LoadBenchFile(const std::string& path, std::vector<SimulatedPort>& ports, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the bench file " + path;
        return false;
    }
    std::ostringstream text;
    // An empty file yields empty text, which ParseBench then reports as invalid JSON.
    text << file.rdbuf();
    if (!ParseBench(text.str(), ports, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace devsim

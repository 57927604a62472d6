/*
 * Checks the JSON bench format in both directions: ParseBench turns text into a BenchSetup, and
 * RenderBench writes a setup back over an earlier text, so that keys the model does not know
 * survive. Most parsing and rendering tests start from one shared example and judge the rendered
 * text by parsing it again. The disk tests put LoadBenchFile and SaveBenchFile on top of that, in
 * a temporary directory. The last tests run the repository's own bench files through the same
 * functions, so editing those files can break them too.
 */
#include "BenchFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "EepromStrings.h"
#include "Latin1Text.h"
#include "TempDirectory.h"

namespace {

// The first converter sets nearly everything and the second next to nothing, so one text covers
// both the reading and the defaults. "comment" and "device" are keys that a render without a base
// text does not produce, which makes them the probes for what RenderBench keeps. Several tests
// repeat values from here, such as port 3 or MaxPower 100, and must change with them.
const char* const kExampleBench = R"({
  "deviceCountFails": false,
  "comment": "kept as it is",
  "converters": [
    {
      "serialNumber": "FT4X7Q2A",
      "description": "USB Serial Port",
      "manufacturer": "FTDI",
      "manufacturerId": "FT",
      "comPort": 3,
      "device": { "kind": "stick", "mode": 2, "ignoreFirst": false, "followUp": "ok" },
      "eeprom": { "VendorId": 1027, "ProductId": 24577, "MaxPower": 100, "PnP": 1, "Cbus0": 2 },
      "fail": ["read", "comPort"]
    },
    {
      "serialNumber": "A9K2L7PX",
      "description": "FT232R USB UART",
      "comPort": null
    }
  ]
})";

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. After a failed
// parse the caller goes on with a default BenchSetup, and the parse error is already in the test
// output.
BenchSetup ParseOrFail(std::string_view text) {
    BenchResult<BenchSetup> result = ParseBench(text);
    EXPECT_TRUE(result.Ok()) << result.error;
    return result.value.value_or(BenchSetup{});
}

// Opened in binary mode so that no line ending is translated and the result can be compared byte
// for byte. A file that cannot be opened yields an empty string, which ParseBench then reports as
// an empty file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream is flushed and closed when it goes out of scope on return, so a load that follows
// sees the whole text.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Compares what the EEPROM and the test settings hold, with EXPECT throughout so that one run
// lists every difference. pluggedInAs is not compared here; the tests that deal with it check it
// themselves. The string pointers inside the eeprom record are left out as well, since the strings
// are held beside it.
void ExpectSameState(const ConverterState& actual, const ConverterState& expected) {
    EXPECT_EQ(actual.serialNumber, expected.serialNumber);
    EXPECT_EQ(actual.description, expected.description);
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.manufacturerId, expected.manufacturerId);
    EXPECT_EQ(actual.comPort, expected.comPort);
    EXPECT_EQ(actual.failingOperations, expected.failingOperations);
    // Walking the field table rather than naming members covers a field added to the table without
    // a change here.
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_EQ(ReadFtField(actual.eeprom, field), ReadFtField(expected.eeprom, field))
            << field.name;
    }
}

TEST(ParseBench, ReadsEveryFieldAndDefaultsTheRest) {
    const BenchSetup setup = ParseOrFail(kExampleBench);
    EXPECT_FALSE(setup.deviceCountFails);
    // An ASSERT, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(setup.converters.size(), 2u);

    const ConverterState& first = setup.converters[0];
    EXPECT_EQ(first.serialNumber, "FT4X7Q2A");
    EXPECT_EQ(first.description, "USB Serial Port");
    EXPECT_EQ(first.manufacturer, "FTDI");
    EXPECT_EQ(first.manufacturerId, "FT");
    EXPECT_EQ(first.comPort, 3);
    EXPECT_EQ(first.eeprom.MaxPower, 100);
    EXPECT_EQ(first.eeprom.Cbus0, 2);
    // Cbus4 is not in the example's "eeprom" object. Expecting 5 shows that a partial object is
    // laid over the default record instead of over zeros.
    EXPECT_EQ(first.eeprom.Cbus4, 5) << "FT232R default";
    // The operations form a set, so the order of the names in the "fail" list does not matter.
    EXPECT_EQ(first.failingOperations,
              (std::set{ConverterOperation::Read, ConverterOperation::ComPort}));

    // This converter names neither manufacturer, "eeprom" nor "fail", so the values below come
    // from the parser's defaults. Its port is written as null, which is read as having no port.
    const ConverterState& second = setup.converters[1];
    EXPECT_EQ(second.manufacturer, "FTDI");
    EXPECT_EQ(second.manufacturerId, "FT");
    EXPECT_EQ(second.comPort, std::nullopt);
    EXPECT_TRUE(second.failingOperations.empty());
    const FT_PROGRAM_DATA defaults = Ft232rDefaultRecord();
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_EQ(ReadFtField(second.eeprom, field), ReadFtField(defaults, field)) << field.name;
    }
}

// An empty list is a valid bench, while a missing "converters" key is an error, as the table of
// bad inputs shows.
TEST(ParseBench, FlagsAndEmptyBench) {
    const BenchSetup setup = ParseOrFail(R"({"deviceCountFails": true, "converters": []})");
    EXPECT_TRUE(setup.deviceCountFails);
    EXPECT_TRUE(setup.converters.empty());
}

// Both listing flags and "pluggedInAs" are optional: without them the flags are false and the
// converter has no separate plugged-in strings.
TEST(ParseBench, ListsAsPluggedInUnlessToldOtherwise) {
    const BenchSetup realistic = ParseOrFail(kExampleBench);
    EXPECT_FALSE(realistic.listing.listsCurrentSerial);
    EXPECT_FALSE(realistic.listing.openPortListsNoSerial);
    EXPECT_EQ(realistic.converters[0].pluggedInAs, std::nullopt);

    // Here the converter holds QV4X7Q2A but was plugged in as FT4X7Q2A, the state left after a
    // rewrite without replugging.
    const BenchSetup told = ParseOrFail(R"({"listsCurrentSerial": true,
        "openPortListsNoSerial": true, "converters": [{"serialNumber": "QV4X7Q2A",
        "description": "Norvalt USB-Stick",
        "pluggedInAs": {"serialNumber": "FT4X7Q2A", "description": "USB Serial Port"}}]})");
    EXPECT_TRUE(told.listing.listsCurrentSerial);
    EXPECT_TRUE(told.listing.openPortListsNoSerial);
    EXPECT_EQ(told.converters[0].pluggedInAs,
              (PluggedInDescriptors{"FT4X7Q2A", "USB Serial Port"}));
}

TEST(RenderBench, WritesWhatAConverterWasPluggedInWithWhileItDiffers) {
    BenchSetup setup = ParseOrFail(kExampleBench);
    setup.listing.openPortListsNoSerial = true;
    setup.converters[0].pluggedInAs = PluggedInDescriptors{"FT4X7Q2A", "USB Serial Port"};
    // The second argument is the base text that the setup is merged into.
    const BenchResult<std::string> rendered = RenderBench(setup, kExampleBench);
    ASSERT_TRUE(rendered.Ok()) << rendered.error;
    const BenchSetup again = ParseOrFail(*rendered.value);
    EXPECT_TRUE(again.listing.openPortListsNoSerial);
    EXPECT_FALSE(again.listing.listsCurrentSerial);
    // One listing flag is set and the other is not. The unset one must not appear at all, because
    // the base text did not have it either.
    EXPECT_EQ(rendered.value->find("listsCurrentSerial"), std::string::npos) << "left out";
    EXPECT_EQ(again.converters[0].pluggedInAs, setup.converters[0].pluggedInAs);
    EXPECT_EQ(again.converters[1].pluggedInAs, std::nullopt);

    // Plugged in again: the key goes.
    setup.converters[0].pluggedInAs.reset();
    // Uses the previous output as the base because that text contains "pluggedInAs". Over
    // kExampleBench, which lacks the key, the check could not show that rendering removes it.
    const BenchResult<std::string> replugged = RenderBench(setup, *rendered.value);
    ASSERT_TRUE(replugged.Ok()) << replugged.error;
    EXPECT_EQ(replugged.value->find("pluggedInAs"), std::string::npos) << *replugged.value;
}

// Each input breaks one rule, and the message must carry the path to the spot, with list indices
// counted from zero: a fault in the second converter's port reads "converters[1].comPort". The
// numeric cases sit just outside the range, 256 for a field up to 255 and 65536 for one up to
// 65535. The "Ā" is U+0100, the first character that does not fit in 8 bits.
TEST(ParseBench, BadInputsNameTheConverterAndTheField) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "die Datei ist leer"},
        {"{\n  \"converters\": [\n    {,\n", "kein gültiges JSON (Zeile 3, Spalte 6)"},
        {"[]", "ein JSON-Objekt wird erwartet"},
        {R"({})", "converters: Feld fehlt"},
        {R"({"converters": {}})", "converters: Liste erwartet"},
        {R"({"converters": [], "deviceCountFails": 1})", "deviceCountFails: true oder false"},
        {R"({"converters": [7]})", "converters[0]: Objekt erwartet"},
        {R"({"converters": [{"description": "x"}]})", "converters[0].serialNumber: Feld fehlt"},
        {R"({"converters": [{"serialNumber": "a"}]})", "converters[0].description: Feld fehlt"},
        {R"({"converters": [{"serialNumber": 5, "description": "x"}]})",
         "converters[0].serialNumber: Text erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "manufacturer": null}]})",
         "converters[0].manufacturer: Text erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "Ā"}]})",
         "converters[0].description: nur 8-Bit-Text"},
        {R"({"converters": [{"serialNumber": "a\u0000b", "description": "x"}]})",
         "converters[0].serialNumber: nur 8-Bit-Text"},
        {R"({"converters": [{"serialNumber": "a", "description": "x"},
                            {"serialNumber": "b", "description": "y", "comPort": 0}]})",
         "converters[1].comPort: ganze Zahl ab 1 oder null erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "comPort": "COM3"}]})",
         "converters[0].comPort: ganze Zahl ab 1"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "comPort": 3.5}]})",
         "converters[0].comPort: ganze Zahl ab 1"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "eeprom": []}]})",
         "converters[0].eeprom: Objekt erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "eeprom": {"Cbus9": 1}}]})",
         "converters[0].eeprom.Cbus9: unbekanntes Feld"},
        {R"({"converters": [{"serialNumber": "a", "description": "x",
                             "eeprom": {"Description": 1}}]})",
         "converters[0].eeprom.Description: unbekanntes Feld"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "eeprom": {"Cbus0": 256}}]})",
         "converters[0].eeprom.Cbus0: ganze Zahl von 0 bis 255 erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x",
                             "eeprom": {"VendorId": 65536}}]})",
         "converters[0].eeprom.VendorId: ganze Zahl von 0 bis 65535 erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "eeprom": {"PnP": -1}}]})",
         "converters[0].eeprom.PnP: ganze Zahl von 0 bis 65535"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "eeprom": {"PnP": true}}]})",
         "converters[0].eeprom.PnP: ganze Zahl"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "fail": "open"}]})",
         "converters[0].fail: Liste erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "fail": ["open", "opne"]}]})",
         "converters[0].fail[1]: unbekannte Operation"},
        {R"({"converters": [], "listsCurrentSerial": "ja"})",
         "listsCurrentSerial: true oder false"},
        {R"({"converters": [], "openPortListsNoSerial": 0})", "openPortListsNoSerial: true oder"},
        {R"({"converters": [{"serialNumber": "a", "description": "x", "pluggedInAs": "a"}]})",
         "converters[0].pluggedInAs: Objekt erwartet"},
        {R"({"converters": [{"serialNumber": "a", "description": "x",
                             "pluggedInAs": {"serialNumber": "b"}}]})",
         "converters[0].pluggedInAs.description: Feld fehlt"},
    };
    // EXPECT keeps the loop going after a mismatch, so a single run shows every message that has
    // changed.
    for (const auto& c : cases) {
        const BenchResult<BenchSetup> result = ParseBench(c.text);
        EXPECT_FALSE(result.Ok()) << c.text;
        EXPECT_NE(result.error.find(c.error), std::string::npos)
            << "input: " << c.text << "\nerror: " << result.error;
    }
}

// Reading and writing back without a change must lose nothing: neither the modelled state, nor
// unknown keys, nor the order of the keys.
TEST(RenderBench, RoundTripKeepsUnknownKeysAndOrder) {
    const BenchSetup setup = ParseOrFail(kExampleBench);
    const BenchResult<std::string> rendered = RenderBench(setup, kExampleBench);
    ASSERT_TRUE(rendered.Ok()) << rendered.error;

    const BenchSetup again = ParseOrFail(*rendered.value);
    ASSERT_EQ(again.converters.size(), setup.converters.size());
    for (std::size_t i = 0; i < setup.converters.size(); ++i) {
        ExpectSameState(again.converters[i], setup.converters[i]);
    }
    const std::string& text = *rendered.value;
    // One unknown key is at the top level and the other, "followUp", is nested inside a
    // converter's "device" object, so both depths are covered.
    EXPECT_NE(text.find(R"("comment": "kept as it is")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("followUp": "ok")"), std::string::npos) << text;
    // The default nlohmann::json object sorts its keys, which would put "device" before
    // "serialNumber". These two checks fail if rendering ever loses the order of the base text.
    EXPECT_LT(text.find("\"serialNumber\""), text.find("\"device\"")) << text;
    EXPECT_LT(text.find("\"device\""), text.find("\"eeprom\"")) << text;
    // Rendering its own output changes nothing.
    EXPECT_EQ(RenderBench(again, text).value, text);
}

// Changes the converter whose entry in the file is the sparse one, so rendering has to add keys
// that were not there, not just replace values.
TEST(RenderBench, WritesChangedStringsAndNonDefaultFieldsOnly) {
    BenchSetup setup = ParseOrFail(kExampleBench);
    ConverterState& second = setup.converters[1];
    second.manufacturer = "Quarnefeld";
    second.description = "Norvalt Tastkonsole";
    // With the serial number changed too, the base text no longer holds an entry under this
    // converter's serial, and the new state must still come back complete.
    second.serialNumber = "QV2L7PX";
    second.eeprom.InvertDTR = 1;
    second.failingOperations = {ConverterOperation::Close};

    const BenchResult<std::string> rendered = RenderBench(setup, kExampleBench);
    ASSERT_TRUE(rendered.Ok()) << rendered.error;
    const BenchSetup again = ParseOrFail(*rendered.value);
    ExpectSameState(again.converters[1], second);
    // InvertDTR now differs from the default record and so has to be written, although this
    // converter had no "eeprom" object in the base text.
    EXPECT_NE(rendered.value->find(R"("InvertDTR": 1)"), std::string::npos);
    EXPECT_EQ(rendered.value->find("\"InvertRI\""), std::string::npos)
        << "a default field the file did not name stays out";
}

// Covers the shapes a base text can have relative to the setup: one converter too many, no text at
// all, and text that is not JSON.
TEST(RenderBench, StartsFromNothingAndDropsRemovedConverters) {
    BenchSetup setup = ParseOrFail(kExampleBench);
    // Removes the second converter from the setup while the base text still lists it; the render
    // must follow the setup.
    setup.converters.pop_back();
    const BenchResult<std::string> fromOriginal = RenderBench(setup, kExampleBench);
    ASSERT_TRUE(fromOriginal.Ok());
    EXPECT_EQ(ParseOrFail(*fromOriginal.value).converters.size(), 1u);

    // Without a base text the output is built from the setup alone. The known state still makes
    // the round trip, but "device" is gone, because it can only come from a base text.
    const BenchResult<std::string> fresh = RenderBench(setup);
    ASSERT_TRUE(fresh.Ok()) << fresh.error;
    const BenchSetup again = ParseOrFail(*fresh.value);
    ASSERT_EQ(again.converters.size(), 1u);
    ExpectSameState(again.converters[0], setup.converters[0]);
    EXPECT_EQ(fresh.value->find("\"device\""), std::string::npos);

    // A base text that cannot be parsed is an error. Treating it as empty would drop whatever
    // unknown keys it held.
    EXPECT_FALSE(RenderBench(setup, "{ broken").Ok());
}

// JSON text is UTF-8 while the converter strings hold one byte per character, so the conversion
// has to be lossless for the bytes 1 to 255.
TEST(Latin1Text, EveryByteSurvivesTheTripThroughJson) {
    std::string allBytes;
    // Starts at 1 because a zero byte is refused, as the last check of this test shows.
    for (int byte = 1; byte < 256; ++byte) allBytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(Latin1FromUtf8(Utf8FromLatin1(allBytes)), allBytes);
    // The two bytes C3 A4 encode U+00E4, which becomes the single byte E4.
    EXPECT_EQ(Latin1FromUtf8("Ger\xC3\xA4t"), std::string("Ger\xE4t"));

    // In order: U+0100, the first character above 8 bits; a three-byte character; a lead byte with
    // nothing after it; a lead byte followed by a plain letter; a continuation byte on its own;
    // and a byte that does not occur in UTF-8.
    const char* const refused[] = {"\xC4\x80", "\xE2\x82\xAC", "\xC3", "\xC3\x41", "\x80", "\xFF"};
    for (const char* text : refused) EXPECT_EQ(Latin1FromUtf8(text), std::nullopt) << text;
    // The length is passed explicitly, because the constructor without it would stop at the zero
    // and test just "a".
    EXPECT_EQ(Latin1FromUtf8(std::string("a\0b", 3)), std::nullopt);
}

TEST(BenchFileOnDisk, MissingAndMalformedFilesNameTheFile) {
    TempDirectory directory;
    // The directory is the test's own and nothing has been written to it, so this path cannot
    // exist.
    const auto missing = directory.Path() / "fehlt.json";
    const BenchResult<BenchSetup> notThere = LoadBenchFile(missing);
    EXPECT_FALSE(notThere.Ok());
    EXPECT_NE(notThere.error.find(missing.string()), std::string::npos) << notThere.error;
    EXPECT_NE(notThere.error.find("nicht gefunden"), std::string::npos) << notThere.error;

    const auto broken = directory.Path() / "kaputt.json";
    WriteFile(broken, R"({"converters": [{"serialNumber": "a"}]})");
    const BenchResult<BenchSetup> malformed = LoadBenchFile(broken);
    EXPECT_FALSE(malformed.Ok());
    EXPECT_NE(malformed.error.find(broken.string()), std::string::npos) << malformed.error;
    // For a fault in the content the message has to carry both parts, the path of the file and the
    // place inside it, as ParseBench words it.
    EXPECT_NE(malformed.error.find("converters[0].description: Feld fehlt"), std::string::npos)
        << malformed.error;
}

// Loads, changes one string and saves over the same path. The saved file must show the change and
// still hold what the model does not carry.
TEST(BenchFileOnDisk, SaveReplacesTheFileAndKeepsTheDevice) {
    TempDirectory directory;
    const auto path = directory.Path() / "bench.json";
    WriteFile(path, kExampleBench);
    BenchResult<BenchSetup> loaded = LoadBenchFile(path);
    ASSERT_TRUE(loaded.Ok()) << loaded.error;
    loaded.value->converters[0].description = "Norvalt USB-Stick";

    // SaveBenchFile reports success as an empty string and a failure as a message.
    EXPECT_EQ(SaveBenchFile(path, *loaded.value), "");

    const std::string text = ReadFile(path);
    EXPECT_NE(text.find(R"("description": "Norvalt USB-Stick")"), std::string::npos) << text;
    // The "device" block does not come out of a setup by itself, so finding it here shows that the
    // save merged into the text already on disk.
    EXPECT_NE(text.find(R"("kind": "stick")"), std::string::npos) << text;
    // Counts the directory entries: bench.json alone makes 1, and a leftover temporary file would
    // make it 2.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(directory.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// The existing text is the base for the merge. If it cannot be parsed, the save must return a
// message and leave the file byte for byte as it was.
TEST(BenchFileOnDisk, SaveRefusesToOverwriteAMalformedFile) {
    TempDirectory directory;
    const auto path = directory.Path() / "bench.json";
    WriteFile(path, "{ not json");
    EXPECT_NE(SaveBenchFile(path, BenchSetup{}), "");
    EXPECT_EQ(ReadFile(path), "{ not json");
}

// The shipped demo bench must load and hold what the demo needs.
TEST(DemoBench, LoadsWithEveryCaseTheDemoShows) {
    // The path comes from a macro that the build has to define.
    const BenchResult<BenchSetup> demo = LoadBenchFile(PELVARO_DEMO_BENCH);
    ASSERT_TRUE(demo.Ok()) << demo.error;
    const auto& converters = demo.value->converters;
    ASSERT_GE(converters.size(), 5u);
    int withoutPort = 0;
    int alreadyRight = 0;
    for (const ConverterState& converter : converters) {
        EXPECT_EQ(converter.serialNumber.size(), 8u) << converter.serialNumber;
        // All three arguments are strings in the order manufacturer, description, serial number,
        // so a swapped pair would still compile. The verdict must be Fits, since a simulated
        // converter refuses to program strings that are too long.
        EXPECT_EQ(CheckFt232rStrings(converter.manufacturer, converter.description,
                                     converter.serialNumber),
                  EepromStringsVerdict::Fits);
        if (!converter.comPort) ++withoutPort;
        // Counts a converter as already right when manufacturer, description and the serial prefix
        // all match; one that matches in part does not count.
        if (converter.manufacturer == "Quarnefeld" &&
            converter.description == "Norvalt USB-Stick" &&
            converter.serialNumber.starts_with("QV")) {
            ++alreadyRight;
        }
    }
    // The two counts are exact, so adding a second converter of either sort to the demo bench
    // breaks the test.
    EXPECT_EQ(withoutPort, 1);
    EXPECT_EQ(alreadyRight, 1);
    // The kinds are looked up in the raw text, not in the parsed setup. The search includes the
    // space after the colon, so reformatting the file without that space fails here.
    const std::string text = ReadFile(PELVARO_DEMO_BENCH);
    for (const char* kind : {"stick", "tk", "kpe", "silent"}) {
        EXPECT_NE(text.find(std::string("\"kind\": \"") + kind + "\""), std::string::npos) << kind;
    }
}

// The end-to-end benches carry their case's expectations in an "expect" block: the bench model
// reads past it and keeps it as it is when the stand-ins write the file back.
TEST(EndToEndBenches, LoadAndKeepTheirExpectBlock) {
    // The paths are relative to the source directory, so the test does not depend on the directory
    // it is started from.
    for (const char* name :
         {"tests/e2e/program-bench.json", "tests/e2e/program-fault-bench.json",
          "tests/e2e/program-guard-bench.json", "tests/e2e/program-keeps-bench.json",
          "tests/e2e/cli-unopenable-bench.json", "tests/e2e/station-bench.json",
          "bench/eight-converters.json"}) {
        // Adds the file name to each failure in this round. The ASSERTs below end the whole test,
        // so the files after a failing one are not checked in that run.
        SCOPED_TRACE(name);
        const std::string text = ReadFile(std::filesystem::path(PELVARO_SOURCE_DIR) / name);
        const BenchResult<BenchSetup> setup = ParseBench(text);
        ASSERT_TRUE(setup.Ok()) << setup.error;
        EXPECT_FALSE(setup.value->converters.empty());
        const BenchResult<std::string> rendered = RenderBench(*setup.value, text);
        ASSERT_TRUE(rendered.Ok()) << rendered.error;
        // Parsed apart from ParseBench, so the expectation does not rest on the code under test. A
        // file without the key makes at() throw, which fails the test.
        const nlohmann::json expect = nlohmann::json::parse(text).at("expect");
        EXPECT_FALSE(expect.empty());
        // Compares JSON values instead of text, so spacing and the order of keys play no part.
        EXPECT_EQ(nlohmann::json::parse(*rendered.value).at("expect"), expect);
    }
}

}  // namespace

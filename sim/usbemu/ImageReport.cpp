/*
 * Turns the converters' EEPROM images into a one-line JSON report, puts it on disk and reads it
 * back. WriteImageReport saves the text ImageReportJson builds; ReadImageReport searches for the
 * same keys instead of parsing JSON in general, so a change to the keys or their order must be
 * made on both sides. Failures come back as messages, with an empty string for success.
 */
#include "ImageReport.h"

#include <fstream>
#include <sstream>
#include <system_error>

std::string ImageReportJson(const std::vector<ReportedImage>& images) {
    static const char kDigits[] = "0123456789abcdef";
    std::string json = "{\"converters\":[";
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (i > 0) json += ",";
        json += "{\"index\":" + std::to_string(images[i].index) + ",\"eeprom\":\"";
        // High digit first: byte 0x6A becomes "6a", and the 128 bytes become 256 digits.
        for (const std::uint8_t byte : images[i].image) {
            json += kDigits[byte >> 4];
            json += kDigits[byte & 0x0F];
        }
        json += "\"}";
    }
    json += "]}\n";
    return json;
}

std::string WriteImageReport(const std::filesystem::path& path,
                             const std::vector<ReportedImage>& images) {
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        // The block closes the stream before the rename below, so the file is complete when it
        // takes its final name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ImageReportJson(images);
        // Flushed before the check, since a full disk may only show once the buffered text is
        // written out.
        out.flush();
        if (!out) return "cannot write " + temporary.string();
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        return "cannot rename " + temporary.string() + " to " + path.string() + ": " +
               error.message();
    return {};
}

namespace {

int HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

// The report's own narrow form is all it reads: {"index": N, "eeprom": "<hex>"} entries in order,
// with or without spaces around the colons.
std::string ReadImageReport(const std::filesystem::path& path, std::vector<ReportedImage>& images) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path.string();
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const std::string bad = path.string() + ": not an image report";
    const auto skipToValue = [&text](std::size_t at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ':')) ++at;
        return at;
    };
    // A text without any "index" key gives an empty list and no error; a failure part-way leaves
    // the entries read so far in the list.
    images.clear();
    std::size_t at = 0;
    while ((at = text.find("\"index\"", at)) != std::string::npos) {
        at = skipToValue(at + 7);
        std::size_t index = 0;
        std::size_t digits = 0;
        // Six digits at most, so the index stays within 999999 and cannot overflow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
            index = index * 10 + static_cast<std::size_t>(text[at++] - '0');
            ++digits;
        }
        const std::size_t eeprom = text.find("\"eeprom\"", at);
        if (digits == 0 || eeprom == std::string::npos) return bad;
        at = skipToValue(eeprom + 8);
        if (at >= text.size() || text[at] != '"') return bad;
        ++at;
        ReportedImage image;
        image.index = index;
        for (std::uint8_t& byte : image.image) {
            // A string that ends early fails here too, because its closing quote is not a hex
            // digit.
            const int high = at + 1 < text.size() ? HexDigit(text[at]) : -1;
            const int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
            if (high < 0 || low < 0) return path.string() + ": an image is not 256 hex digits";
            byte = static_cast<std::uint8_t>(high * 16 + low);
            at += 2;
        }
        // The quote must follow the 256th digit directly, which turns away longer strings.
        if (at >= text.size() || text[at] != '"')
            return path.string() + ": an image is not 256 hex digits";
        images.push_back(image);
    }
    return {};
}

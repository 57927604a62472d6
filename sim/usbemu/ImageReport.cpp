#include "ImageReport.h"

#include <fstream>
#include <system_error>

std::string ImageReportJson(const std::vector<ReportedImage>& images) {
    static const char kDigits[] = "0123456789abcdef";
    std::string json = "{\"converters\":[";
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (i > 0) json += ",";
        json += "{\"index\":" + std::to_string(images[i].index) + ",\"eeprom\":\"";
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
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ImageReportJson(images);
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

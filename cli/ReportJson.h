#pragma once
// The report as JSON (UTF-8), format described in docs/cli.md; "formatVersion" changes whenever
// a key changes meaning or goes away.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Report.h"

inline constexpr int kReportFormatVersion = 1;

std::string ReportJson(const RunReport& report);

// A JSON report as printed: the exact text of every string, with control characters as JSON
// escapes, DEL and C1 (U+007F-U+009F) too (`\u009b`), which nlohmann-json would pass as they
// are; so a report shown in a terminal cannot steer it. Bytes that are not UTF-8 become U+FFFD.
// `indent` as nlohmann-json's dump takes it (-1: one line).
std::string JsonOutput(const nlohmann::ordered_json& json, int indent = -1);

// A port as every JSON report gives it: "comPort", n of a COMn name (null for any other name
// and for none), as reports gave it before ports had names, then "port", the name (null for
// none).
void AddPortJson(nlohmann::ordered_json& json, const PortName& port);

// A record's strings and FT232R fields by name, as the reports show them; null for none.
nlohmann::ordered_json EepromJson(const std::optional<EepromSnapshot>& snapshot);

// A failed library call as the reports show it: {"call": "FT_EE_Program", "status": 12,
// "statusName": "FT_EEPROM_WRITE_FAILED"}; null for none.
nlohmann::ordered_json LibraryFailureJson(const std::optional<LibraryFailure>& failure);
// A status with its name: {"status": 12, "statusName": "…"}; null for none.
nlohmann::ordered_json LibraryStatusJson(const std::optional<FtStatus>& status);

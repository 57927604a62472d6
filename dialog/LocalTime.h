#pragma once
// The journal keeps UTC; the technician reads the time of the PC: "18.12.2026 10:25:30".
#include <string>

// `utc` as the journal writes it ("2026-12-18T09:25:30.123Z"); a text of any other shape is
// shown as it stands.
std::wstring LocalTimeText(const std::string& utc);

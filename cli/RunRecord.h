#pragma once
// What one run of the console program saw, written by the console view and the observing
// library while the unchanged workflows run: the lists of each scan, every converter operation
// with its result and the records the scans read, and every message. The report is made from
// it afterwards, with what the write workflows returned.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ConverterLibrary.h"
#include "DeviceIdentification.h"

// The run's stages: the first scan, the rewrite walk, and the scan that follows the walk.
enum class RunPhase { Scan, Rewrite, ClosingScan };

using ListRow = std::array<std::wstring, 5>;

// An EEPROM record as read or as handed over for programming: the four strings as text, the
// scalar fields as they were (string pointers cleared).
struct EepromSnapshot {
    std::wstring manufacturer;
    std::wstring manufacturerId;
    std::wstring description;
    std::wstring serialNumber;
    FT_PROGRAM_DATA fields{};
};

// One converter's library calls within one phase.
struct ConverterCalls {
    std::optional<FtStatus> open;
    std::optional<FtStatus> read;
    std::optional<EepromSnapshot> readRecord;  // when the read succeeded
    PortName port;                             // when the query succeeded and named one
    std::optional<FtStatus> close;
};

struct RunMessage {
    RunPhase phase = RunPhase::Scan;
    int row = -1;  // the converter in hand when it was shown; -1: none
    std::wstring caption;
    std::wstring text;
};

class CRunRecord {
public:
    void SetPhase(RunPhase phase);
    RunPhase Phase() const;

    // The list as the view holds it in the current phase (the walk works on the first scan's).
    std::vector<ListRow>& CurrentList();
    std::vector<ListRow> List(RunPhase phase) const;

    void SetCurrentRow(int row);

    void AddMessage(std::wstring caption, std::wstring text);
    std::vector<RunMessage> Messages() const;

    // The calls of converter `index` in `phase`, to be filled in by the observing library.
    ConverterCalls& Calls(RunPhase phase, std::int32_t index);
    std::optional<ConverterCalls> FindCalls(RunPhase phase, std::int32_t index) const;

    // An identification attempt of the current phase, noted under its port.
    void AddAttempt(const IdentificationAttempt& attempt);
    // The attempts on port `port` in `phase`, in the order they ended.
    std::vector<IdentificationAttempt> Attempts(RunPhase phase, const PortName& port) const;

    // Taken by every caller that changes the record: the view and the library are called on one
    // thread at a time, identification attempts come from several at once.
    std::mutex& Lock() const { return m_lock; }

private:
    mutable std::mutex m_lock;
    RunPhase m_phase = RunPhase::Scan;
    int m_currentRow = -1;
    std::vector<ListRow> m_scanList;
    std::vector<ListRow> m_closingList;
    std::vector<RunMessage> m_messages;
    std::map<std::pair<RunPhase, std::int32_t>, ConverterCalls> m_calls;
    std::map<std::pair<RunPhase, PortName>, std::vector<IdentificationAttempt>> m_attempts;
};

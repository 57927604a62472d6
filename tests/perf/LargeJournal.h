/*
 * Builds a reproducible journal in which the index alone decides serial numbers, chip ID, port and
 * outcome, so a benchmark can name a converter without reading the file back. FactoryRecord gives
 * the state before a rewrite and MakerRecord lays the new values over it. WriteJournal puts both
 * into an entry line, follows it at once with its outcome line, and returns the bytes written.
 */
#pragma once
// A station's large journal for the benchmarks: 100,000 rewrites with their outcomes, written
// through the real line writer (chip IDs, every 50th read back different).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "EepromRecord.h"
#include "JournalEntry.h"
#include "JournalFormat.h"

inline constexpr int kEntries = 100000;

inline std::string SerialOf(int index, const char* prefix) {
    // Six hex digits at least: index 99999 with prefix "QV" gives "QV01869F". A text over 15
    // characters would be cut.
    char text[16];
    std::snprintf(text, sizeof(text), "%s%06X", prefix, static_cast<unsigned>(index));
    return text;
}

inline EepromRecord FactoryRecord(const std::string& serial) {
    EepromRecord record;
    record.manufacturer = "FTDI";
    record.manufacturerId = "FT";
    record.description = "FT232R USB UART";
    record.serialNumber = serial;
    record.fields[Ft232rField::VendorId] = 0x0403;
    record.fields[Ft232rField::ProductId] = 0x6001;
    record.fields[Ft232rField::MaxPower] = 90;
    record.fields[Ft232rField::PnP] = 1;
    record.fields[Ft232rField::Cbus0] = 3;
    record.fields[Ft232rField::Cbus1] = 2;
    record.fields[Ft232rField::Cbus3] = 1;
    record.fields[Ft232rField::Cbus4] = 5;
    return record;
}

// Works on a copy; fields not set here, such as VendorId and MaxPower, keep the values passed in.
inline EepromRecord MakerRecord(EepromRecord record, const std::string& serial) {
    record.manufacturer = "Quarnefeld";
    record.manufacturerId = "QV";
    record.description = "Norvalt USB-Stick";
    record.serialNumber = serial;
    record.fields[Ft232rField::RemoteWakeup] = 1;
    record.fields[Ft232rField::InvertDTR] = 1;
    record.fields[Ft232rField::Cbus0] = 2;
    record.fields[Ft232rField::Cbus1] = 3;
    return record;
}

struct Sizes {
    std::size_t largest = 0;
    std::size_t total = 0;
};

// Every 50th write read back different, so those lines carry a read-back too.
inline Sizes WriteJournal(const std::filesystem::path& file) {
    // Binary mode keeps a newline at one byte on Windows too, so the sizes counted match the file.
    std::ofstream out(file, std::ios::binary);
    Sizes sizes;
    for (int i = 0; i < kEntries; ++i) {
        JournalEntry entry;
        entry.id = "20261218T000000000Z-bench-" + std::to_string(i);
        entry.time = "2026-12-18T00:00:00.000Z";
        entry.program = "pelvaro-cli.exe";
        entry.version = "1.0.0";
        entry.converterIndex = i % 4;
        // Ports cycle through COM3 to COM6 in step with the converter index.
        entry.port = PortName::FromComNumber(3 + i % 4);
        entry.chipId = 0x10000000u + static_cast<std::uint32_t>(i);
        entry.deviceKind = "stick";
        entry.read = FactoryRecord(SerialOf(i, "FT"));
        entry.write = MakerRecord(entry.read, SerialOf(i, "QV"));
        JournalOutcomeLine outcome;
        outcome.entryId = entry.id;
        outcome.time = entry.time;
        if (i % 50 == 0) {
            outcome.outcome = JournalOutcome::ReadBackDiffers;
            outcome.differingFields = {"Description"};
            outcome.readBack = entry.read;
        } else {
            outcome.readBack = entry.write;
        }
        const std::string lines = EntryLine(entry) + OutcomeLine(outcome);
        // Entry and outcome are measured as one piece, so the largest is a pair, not a line.
        sizes.largest = std::max(sizes.largest, lines.size());
        sizes.total += lines.size();
        out << lines;
    }
    return sizes;
}

// Writes the seed corpus of fuzz_journal_read: journal files as the program writes them, made
// with the journal's own writer so they follow its format version. The files are committed; run
// this again after a change of the line format, keeping the seeds of the format before under
// the prefix of that format ("format2_entry_alone") (built by the fuzz preset):
//     build/fuzz/tests/fuzz/make_journal_seeds tests/fuzz/corpus/fuzz_journal_read
#include <cstdio>
#include <fstream>
#include <string>

#include "Ft232rFieldTable.h"
#include "JournalFormat.h"

namespace {

// Every string byte but zero somewhere, every field at a value of its own within its range.
EepromRecord Record(std::string serial, std::uint32_t seed) {
    EepromRecord record;
    record.manufacturer = "FTDI \x01\x7f\x80\xff\\\"";
    record.manufacturerId = "F\xe4";
    record.description = "FT232R USB UART";
    record.serialNumber = std::move(serial);
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        record.fields[row.field] = static_cast<std::uint16_t>(seed % (row.highest + 1u));
        seed = seed * 37 + 5;
    }
    return record;
}

JournalEntry Entry(const std::string& id, JournalAction action, const PortName& port) {
    JournalEntry entry;
    entry.id = id;
    entry.time = "2026-12-17T12:25:30.123Z";
    entry.program = "pelvaro-cli.exe";
    entry.version = "1.0.0";
    entry.action = action;
    if (action == JournalAction::Restore) entry.restores = "20261217T122530123Z-9f3a01c2-1";
    entry.converterIndex = 2;
    entry.port = port;
    entry.deviceKind = port.IsEmpty() ? "none" : "handUnit";
    entry.read = Record("FT000007", 11);
    entry.write = Record("QV000007", 12);
    entry.write.description = "Norvalt Tastkonsole";
    return entry;
}

JournalOutcomeLine Outcome(const std::string& entryId, JournalOutcome value) {
    JournalOutcomeLine outcome;
    outcome.entryId = entryId;
    outcome.time = "2026-12-17T12:25:31.002Z";
    outcome.outcome = value;
    if (value == JournalOutcome::ReadBackDiffers) {
        outcome.differingFields = {"Description", "Cbus0"};
        outcome.readBack = Record("QV000007", 13);
    }
    return outcome;
}

bool Write(const std::string& folder, const char* name, const std::string& text) {
    std::ofstream file(folder + "/" + name, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_journal_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string first = "20261217T122530123Z-9f3a01c2-1";
    const std::string second = "20261217T122532456Z-9f3a01c2-2";
    const std::string rewrite =
        EntryLine(Entry(first, JournalAction::Rewrite, PortName::FromComNumber(7)));
    const std::string restore = EntryLine(Entry(second, JournalAction::Restore, PortName()));
    // A port known by its device path, as a Linux library names it.
    const std::string onPath = EntryLine(
        Entry(second, JournalAction::Rewrite, PortName::FromText("/dev/ttyUSB0").value()));
    const std::string checked = OutcomeLine(Outcome(first, JournalOutcome::Checked));
    const std::string differs = OutcomeLine(Outcome(second, JournalOutcome::ReadBackDiffers));
    const std::string failed = OutcomeLine(Outcome(first, JournalOutcome::ProgramFailed));
    bool written = Write(folder, "entry_alone", rewrite);
    written &= Write(folder, "entry_checked", rewrite + checked);
    written &= Write(folder, "restore_read_back_differs", restore + differs);
    // An unfinished write, then a line cut off by a power loss.
    written &= Write(folder, "unfinished_then_cut_line", rewrite + restore.substr(0, 200));
    // An outcome before its entry, a doubled id, a second outcome: each passed over.
    written &=
        Write(folder, "out_of_order_and_doubled", checked + rewrite + rewrite + failed + checked);
    written &= Write(folder, "outcome_alone", differs);
    written &= Write(folder, "device_path_read_back_differs", onPath + differs);
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}

// pelvaro-journal-benchmark: how a station's large journal behaves. Generates a journal of
// 100,000 rewrites (format as written today, through the real line writer) and measures, each in
// a child process of its own so its peak memory is its own: "protokoll --serial" (a query), the
// restore's reading and choice (a probe restore on the in-memory bench), the dialog's restore
// offers after a scan, and for comparison the whole journal read. Not a test: the numbers belong
// to the machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DeviceScan.h"
#include "FileJournal.h"
#include "InMemoryConverterBench.h"
#include "JournalFormat.h"
#include "JournalIndex.h"
#include "LargeJournal.h"
#include "PosixJournalStore.h"
#include "RecordRestore.h"
#include "RestoreOffers.h"
#include "SilentView.h"
#include "VendorRecord.h"

namespace {

struct Measured {
    double seconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

// Runs `work` in a child: its own time and its own peak resident memory.
Measured InChild(const std::function<bool()>& work) {
    std::fflush(stdout);  // or the child would print what the parent has buffered again
    const pid_t child = fork();
    if (child == 0) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The child prints its own time; the parent adds memory and success to the line.
        std::printf("%8.3f", seconds);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    Measured measured;
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        measured.peakKilobytes = usage.ru_maxrss;
        measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return measured;
}

// A scan's finding of one converter: its row and the record and chip read.
ScannedConverter Scanned(int row, const EepromRecord& record, std::uint32_t chipId) {
    ScannedConverter scanned;
    scanned.row = row;
    scanned.record = record;
    scanned.chipId = chipId;
    return scanned;
}

class NoIdentifiers final : public IIdentifierFactory {
public:
    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice) override { return nullptr; }
};

// The child has printed its time already.
void Row(const char* name, const Measured& measured) {
    std::printf(" s  %8.1f MB  %-46s %s\n", measured.peakKilobytes / 1024.0, name,
                measured.ok ? "ok" : "FAILED");
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("pelvaro-journal-benchmark-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const Sizes sizes = WriteJournal(folder / "pelvaro-protokoll.jsonl");
    std::printf(
        "journal: %d entries with their outcomes, %.1f MB; entry with outcome: largest "
        "%zu bytes, mean %.0f bytes\n",
        kEntries, static_cast<double>(sizes.total) / 1e6, sizes.largest,
        static_cast<double>(sizes.total) / kEntries);
    std::printf("columns: wall seconds, peak memory of the process doing it\n");
    std::fflush(stdout);

    CPosixJournalStore store(folder);
    CFileJournal journal(store, "pelvaro-benchmark", "1.0.0");
    // The last converter written: its entries are at the end of the file.
    const std::string lastSerial = SerialOf(kEntries - 1, "QV");

    Row("protokoll --serial (one converter)", InChild([&] {
            std::vector<JournalRecord> records;
            JournalProblem problem;
            return journal.Read({{lastSerial}, {}}, records, problem) && records.size() == 1;
        }));
    Row("wiederherstellen --probe (reading and choice)", InChild([&] {
            InMemoryConverterBench bench;
            ConverterState state;
            const EepromRecord written =
                MakerRecord(FactoryRecord(SerialOf(kEntries - 1, "FT")), lastSerial);
            state.serialNumber = written.serialNumber;
            state.description = written.description;
            state.manufacturer = written.manufacturer;
            state.manufacturerId = written.manufacturerId;
            PutFt232rFields(written.fields, state.eeprom);
            state.chipId = 0x10000000u + kEntries - 1;
            bench.AddConverter(state);
            perf::SilentView view;
            CLatin1Codec codec;
            NoIdentifiers identifiers;
            ScanResult scan;
            scan.converters.push_back(Scanned(0, written, *state.chipId));
            const WriteRunResult run = RunRecordRestore(
                {view, &bench, codec, identifiers}, journal, scan,
                RestoreRequest{std::wstring(lastSerial.begin(), lastSerial.end()), {}, true, 0});
            return run.converters.size() == 1 &&
                   run.converters[0].outcome == WriteOutcome::WouldWrite;
        }));
    Row("dialog's restore offers after a scan of 8", InChild([&] {
            ScanResult scan;
            for (int i = 0; i < 8; ++i)
                scan.converters.push_back(
                    Scanned(i,
                            MakerRecord(FactoryRecord(SerialOf(kEntries - 1 - i * 1000, "FT")),
                                        SerialOf(kEntries - 1 - i * 1000, "QV")),
                            0x10000000u + kEntries - 1 - i * 1000));
            CLatin1Codec codec;
            return FindRestoreOffers(journal, scan, codec).size() == 8;
        }));
    Row("the journal window's index (text read, lines indexed)", InChild([&] {
            std::string text;
            JournalProblem problem;
            if (!journal.ReadText(text, problem)) return false;
            const CJournalIndex index(std::move(text));
            // The first screen's rows parsed, as the window draws them.
            for (std::size_t row = 0; row < 30; ++row)
                if (!index.Record(index.EntryCount() - 1 - row)) return false;
            return index.EntryCount() == static_cast<std::size_t>(kEntries);
        }));
    Row("protokoll (every entry, for comparison)", InChild([&] {
            std::vector<JournalRecord> records;
            JournalProblem problem;
            return journal.ReadAll(records, problem) && records.size() == kEntries;
        }));
    if (std::getenv("PELVARO_KEEP_JOURNAL") == nullptr) std::filesystem::remove_all(folder);
    return 0;
}

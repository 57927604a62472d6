#include "Station.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "BackgroundIdentifications.h"
#include "ConverterWatch.h"
#include "ListingReading.h"
#include "StationSteps.h"

namespace {

// How long the station waits for identifications at most before it asks for a stop again.
constexpr std::chrono::milliseconds kStopPollInterval{50};
// Rounds an entry without a serial number that none of the station's converters explains is
// left alone before it is reported: a port held a moment by another program is no converter
// without a serial number.
constexpr int kRoundsWithoutSerial = 10;

enum class Stage { Identifying, AwaitingWrite, Done };

struct TrackedConverter {
    int id = 0;
    Stage stage = Stage::Done;
    ConverterAsRead asRead;
    StationConverter line;  // serialBefore: as listed when it was plugged in
};

class CStation {
public:
    explicit CStation(const StationServices& services)
        : m_services(services), m_identifications(services.identifiers, services.startThread) {}

    StationRun Run() {
        using Clock = std::chrono::steady_clock;
        Clock::time_point nextWatch = Clock::now();
        while (!Interrupted()) {
            if (Clock::now() >= nextWatch) {
                const auto serials = WatchAttachedConverters(m_services.library);
                if (serials) {
                    Reconcile(*serials);
                } else {
                    ++m_run.watchFailures;
                }
                if (m_services.watched) m_services.watched(serials.has_value());
                nextWatch = Clock::now() + m_services.watchInterval;
            }
            const auto untilWatch =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextWatch - Clock::now());
            const auto wait =
                std::clamp(untilWatch, std::chrono::milliseconds(0), kStopPollInterval);
            for (const FinishedIdentification& finished : m_identifications.Take(wait)) {
                // After a stop its converter is reported as cut short, below.
                if (!Interrupted()) Identified(finished);
            }
        }
        EndUnfinished();
        return std::move(m_run);
    }

private:
    bool Interrupted() const { return m_services.interrupted.load(); }

    void Report(StationConverter line) {
        if (m_services.converterDone) m_services.converterDone(line);
        m_run.converters.push_back(std::move(line));
    }

    TrackedConverter* FindById(int id) {
        for (auto& [serial, tracked] : m_tracked)
            if (tracked.id == id) return &tracked;
        return nullptr;
    }

    std::vector<std::string> KnownSerials() const {
        std::vector<std::string> known;
        for (const auto& [serial, tracked] : m_tracked) known.push_back(serial);
        return known;
    }

    // Whether the converter listed as `serial` may still be attached, by a fresh listing; a
    // listing that fails counts as attached, so a library hiccup is not reported as an unplugging.
    bool StillAttached(const std::string& serial) {
        const auto serials = WatchAttachedConverters(m_services.library);
        return !serials || MayBeListed(*serials, serial);
    }

    // A failed step of a converter that is gone (under its old serial number and under the one
    // it was being given) was its unplugging.
    void NoteUnplugging(StationConverter& line) {
        if (line.outcome != StationOutcome::Failed) return;
        const auto serials = WatchAttachedConverters(m_services.library);
        if (serials && !MayBeListed(*serials, line.serialBefore) &&
            !MayBeListed(*serials, line.serialWritten))
            line.outcome = StationOutcome::Unplugged;
    }

    void Reconcile(const std::vector<std::string>& serials) {
        FollowNewSerials(ReadListing(serials, KnownSerials()).listed);
        const ListingReading reading = ReadListing(serials, KnownSerials());
        for (const std::string& serial : reading.pulledOut) PulledOut(serial);
        std::erase_if(m_ambiguous, [&](const std::string& serial) {
            const auto found = reading.listed.find(serial);
            return found == reading.listed.end() || found->second < 2;
        });
        NoteWithoutSerial(reading.unexplainedWithoutSerial);

        for (std::uint32_t index = 0; index < serials.size(); ++index) {
            if (Interrupted()) return;
            const std::string& serial = serials[index];
            // An entry without a serial number is a converter whose port is open: left as it is.
            if (serial.empty() || m_tracked.contains(serial) || m_ambiguous.contains(serial))
                continue;
            if (reading.listed.at(serial) > 1) {
                m_ambiguous.insert(serial);
                StationConverter line;
                line.serialBefore = serial;
                line.outcome = StationOutcome::SerialAmbiguous;
                Report(line);
                continue;
            }
            Appeared(index, serials);
        }
        // Writes that waited for their converter to be listed under its serial number again.
        for (auto& [serial, tracked] : m_tracked) {
            if (Interrupted()) return;
            if (tracked.stage == Stage::AwaitingWrite) TryWrite(tracked, serials);
        }
    }

    // A converter written here that is no longer listed under the serial number it was plugged
    // in with but under the one it was given was listed anew (by a system that lists what was
    // written at once, or it was plugged in again between two rounds): it has had its line.
    void FollowNewSerials(const std::map<std::string, int>& listed) {
        for (auto it = m_tracked.begin(); it != m_tracked.end();) {
            const std::string& written = it->second.line.serialWritten;
            if (it->second.stage != Stage::Done || written.empty() || listed.contains(it->first) ||
                !listed.contains(written) || m_tracked.contains(written)) {
                ++it;
                continue;
            }
            auto node = m_tracked.extract(it++);
            node.key() = node.mapped().line.serialWritten;
            m_tracked.insert(std::move(node));
        }
    }

    void PulledOut(const std::string& serial) {
        TrackedConverter& gone = m_tracked.at(serial);
        if (gone.stage == Stage::Identifying) {
            // Its result no longer matters; the port gets its farewell as it gives up.
            m_identifications.Abort(gone.id);
            gone.line.outcome = StationOutcome::Unplugged;
            gone.line.step = StationStep::Identify;
            Report(gone.line);
        } else if (gone.stage == Stage::AwaitingWrite) {
            gone.line.outcome = StationOutcome::Unplugged;
            gone.line.failure = WriteOutcome::OpenFailed;
            Report(gone.line);
        }
        m_tracked.erase(serial);
    }

    // Entries without a serial number that none of the station's converters explains: a
    // converter whose port another program holds, or one without a serial number. Left alone;
    // reported once each when they stay for kRoundsWithoutSerial rounds.
    void NoteWithoutSerial(std::size_t unexplained) {
        if (unexplained <= m_withoutSerialReported) {
            m_withoutSerialReported = unexplained;
            m_withoutSerialRounds = 0;
            return;
        }
        if (++m_withoutSerialRounds < kRoundsWithoutSerial) return;
        m_withoutSerialRounds = 0;
        for (; m_withoutSerialReported < unexplained; ++m_withoutSerialReported) {
            StationConverter line;
            line.outcome = StationOutcome::SerialAmbiguous;
            Report(line);
        }
    }

    void Appeared(std::uint32_t index, const std::vector<std::string>& serials) {
        const std::string& serial = serials[index];
        TrackedConverter& tracked = m_tracked[serial];
        tracked.id = ++m_lastId;
        tracked.line.serialBefore = serial;
        auto read = ReadNewConverter(m_services.library, index, tracked.line);
        if (read && read->record.serialNumber != serial && !StillListedAt(index, serials)) {
            // Another converter took the index between listing and opening.
            tracked.line.outcome = StationOutcome::Failed;
            tracked.line.step = StationStep::Read;
            tracked.line.failure = WriteOutcome::Guard;
            read.reset();
        }
        if (!read) {
            NoteUnplugging(tracked.line);
            constexpr int kMismatchesTolerated = 3;
            if (tracked.line.failure == WriteOutcome::Guard &&
                ++m_readMismatches[serial] < kMismatchesTolerated) {
                // The next round takes it afresh.
                m_tracked.erase(serial);
                return;
            }
            Report(tracked.line);
            return;
        }
        m_readMismatches.erase(serial);
        tracked.asRead = *read;
        tracked.line.port = read->port;
        if (read->port.IsEmpty()) {
            // Without a port there is nothing to ask, as in the scan.
            tracked.line.step = StationStep::Identify;
            tracked.line.outcome = StationOutcome::NoDeviceKnown;
            Report(tracked.line);
            return;
        }
        tracked.stage = Stage::Identifying;
        tracked.line.step = StationStep::Identify;
        m_identifications.Start(tracked.id, read->port, [this] { return Interrupted(); });
    }

    // A converter whose record holds another serial number than it is listed with, while the
    // listing still shows that one at its index, was written since it was plugged in: Windows
    // lists it as plugged in until it is plugged in again.
    bool StillListedAt(std::uint32_t index, const std::vector<std::string>& serials) {
        const auto now = WatchAttachedConverters(m_services.library);
        return now && now->size() == serials.size() && (*now)[index] == serials[index];
    }

    void Identified(const FinishedIdentification& finished) {
        TrackedConverter* tracked = FindById(finished.converterId);
        if (tracked == nullptr || tracked->stage != Stage::Identifying) return;  // unplugged
        tracked->stage = Stage::Done;
        StationConverter& line = tracked->line;
        if (FAILED(finished.result)) {
            line.outcome = StillAttached(line.serialBefore) ? StationOutcome::NoDeviceKnown
                                                            : StationOutcome::Unplugged;
            Report(line);
            return;
        }
        line.deviceType = finished.type;
        if (tracked->asRead.record.description == RequiredDescription(finished.type)) {
            line.outcome = StationOutcome::AlreadyRequired;
            Report(line);
            return;
        }
        tracked->stage = Stage::AwaitingWrite;
        line.step = StationStep::Check;
        // A listing that fails is asked again at the next round.
        const auto serials = WatchAttachedConverters(m_services.library);
        if (serials) TryWrite(*tracked, *serials);
    }

    // Writes the converter where `serials` lists it once under its serial number. Still listed
    // without one (its port not closed yet, or held by another program): the next round tries
    // again.
    void TryWrite(TrackedConverter& tracked, const std::vector<std::string>& serials) {
        StationConverter& line = tracked.line;
        const auto listed = std::count(serials.begin(), serials.end(), line.serialBefore);
        if (listed == 0 && MayBeListed(serials, line.serialBefore)) return;
        tracked.stage = Stage::Done;
        if (listed != 1) {
            line.outcome = listed == 0 ? StationOutcome::Unplugged : StationOutcome::Failed;
            line.failure = WriteOutcome::OpenFailed;
            Report(line);
            return;
        }
        if (m_services.writeRefusal) {
            if (std::wstring refusal = m_services.writeRefusal(); !refusal.empty()) {
                line.outcome = StationOutcome::Failed;
                line.failure = WriteOutcome::LineRequired;
                line.step = StationStep::Check;
                line.message = std::move(refusal);
                Report(line);
                return;
            }
        }
        WriteMakerForm({m_services.library, m_services.codec, m_services.journal},
                       *IndexOfSerial(serials, line.serialBefore), tracked.asRead, line);
        NoteUnplugging(line);
        Report(line);
    }

    // Ctrl+C: every identification still running is aborted, gives its farewell and ends;
    // its converter was cut short, as was one whose write waited.
    void EndUnfinished() {
        m_identifications.AbortAll();
        while (m_identifications.Outstanding() > 0) {
            m_identifications.Take(kStopPollInterval);
        }
        for (auto& [serial, tracked] : m_tracked) {
            if (tracked.stage == Stage::Done) continue;
            tracked.line.step =
                tracked.stage == Stage::Identifying ? StationStep::Identify : StationStep::Check;
            tracked.stage = Stage::Done;
            tracked.line.outcome = StationOutcome::CutShort;
            Report(tracked.line);
        }
    }

    const StationServices& m_services;
    CBackgroundIdentifications m_identifications;
    std::map<std::string, TrackedConverter> m_tracked;  // by serial number as plugged in
    std::set<std::string> m_ambiguous;                  // reported, still attached
    std::map<std::string, int> m_readMismatches;        // by serial number
    std::size_t m_withoutSerialReported = 0;
    int m_withoutSerialRounds = 0;
    int m_lastId = 0;
    StationRun m_run;
};

}  // namespace

StationRun RunStation(const StationServices& services) {
    return CStation(services).Run();
}

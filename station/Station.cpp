#include "Station.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "BackgroundIdentifications.h"
#include "ConverterWatch.h"
#include "StationSteps.h"

namespace {

// How long the station waits for identifications at most before it asks for a stop again.
constexpr std::chrono::milliseconds kStopPollInterval{50};

enum class Stage { Identifying, Done };

struct TrackedConverter {
    int id = 0;
    Stage stage = Stage::Done;
    ConverterAsRead asRead;
    StationConverter line;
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
        EndIdentifications();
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

    // Whether the converter with `serial` is still attached, by a fresh listing; a listing that
    // fails counts as attached, so a library hiccup is not reported as an unplugging.
    bool StillAttached(const std::string& serial) {
        const auto serials = WatchAttachedConverters(m_services.library);
        return !serials || std::find(serials->begin(), serials->end(), serial) != serials->end();
    }

    // A failed step of a converter that is gone (under its old serial number and under the one
    // it was being given) was its unplugging.
    void NoteUnplugging(StationConverter& line) {
        if (line.outcome != StationOutcome::Failed) return;
        const auto serials = WatchAttachedConverters(m_services.library);
        if (!serials) return;
        const auto listed = [&](const std::string& serial) {
            return !serial.empty() &&
                   std::find(serials->begin(), serials->end(), serial) != serials->end();
        };
        if (!listed(line.serialBefore) && !listed(line.serialWritten))
            line.outcome = StationOutcome::Unplugged;
    }

    void Reconcile(const std::vector<std::string>& serials) {
        std::map<std::string, int> attached;
        for (const std::string& serial : serials) ++attached[serial];

        for (auto it = m_tracked.begin(); it != m_tracked.end();) {
            if (attached.contains(it->first)) {
                ++it;
                continue;
            }
            TrackedConverter& gone = it->second;
            if (gone.stage == Stage::Identifying) {
                // Its result no longer matters; the port gets its farewell as it gives up.
                m_identifications.Abort(gone.id);
                gone.line.outcome = StationOutcome::Unplugged;
                gone.line.step = StationStep::Identify;
                Report(gone.line);
            }
            it = m_tracked.erase(it);
        }
        std::erase_if(m_ambiguous, [&](const std::string& serial) {
            const auto found = attached.find(serial);
            return found == attached.end() || found->second < 2;
        });

        for (std::uint32_t index = 0; index < serials.size(); ++index) {
            if (Interrupted()) return;
            const std::string& serial = serials[index];
            if (m_tracked.contains(serial) || m_ambiguous.contains(serial)) continue;
            if (serial.empty() || attached[serial] > 1) {
                m_ambiguous.insert(serial);
                StationConverter line;
                line.serialBefore = serial;
                line.outcome = StationOutcome::SerialAmbiguous;
                Report(line);
                continue;
            }
            Appeared(index, serial);
        }
    }

    void Appeared(std::uint32_t index, const std::string& serial) {
        TrackedConverter& tracked = m_tracked[serial];
        tracked.id = ++m_lastId;
        tracked.line.serialBefore = serial;
        const auto read = ReadNewConverter(m_services.library, index, serial, tracked.line);
        if (!read) {
            NoteUnplugging(tracked.line);
            constexpr int kMismatchesTolerated = 3;
            if (tracked.line.failure == WriteOutcome::Guard &&
                ++m_readMismatches[serial] < kMismatchesTolerated) {
                // Another converter took the index between listing and opening: the next
                // round takes it afresh.
                m_tracked.erase(serial);
                return;
            }
            Report(tracked.line);
            return;
        }
        m_readMismatches.erase(serial);
        tracked.asRead = *read;
        tracked.line.comPort = read->comPort;
        if (!read->comPort) {
            // Without a port there is nothing to ask, as in the scan.
            tracked.line.step = StationStep::Identify;
            tracked.line.outcome = StationOutcome::NoDeviceKnown;
            Report(tracked.line);
            return;
        }
        tracked.stage = Stage::Identifying;
        tracked.line.step = StationStep::Identify;
        m_identifications.Start(tracked.id, *read->comPort, [this] { return Interrupted(); });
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
        Write(*tracked);
    }

    void Write(TrackedConverter& tracked) {
        StationConverter& line = tracked.line;
        line.step = StationStep::Check;
        const auto serials = WatchAttachedConverters(m_services.library);
        const auto index = serials ? IndexOfSerial(*serials, line.serialBefore) : std::nullopt;
        if (!index) {
            line.outcome = serials && std::find(serials->begin(), serials->end(),
                                                line.serialBefore) == serials->end()
                               ? StationOutcome::Unplugged
                               : StationOutcome::Failed;
            line.failure = WriteOutcome::OpenFailed;
            Report(line);
            return;
        }
        WriteMakerForm({m_services.library, m_services.codec, m_services.journal}, *index,
                       tracked.asRead, line);
        NoteUnplugging(line);
        if (!line.serialWritten.empty() && line.serialWritten != line.serialBefore &&
            !m_tracked.contains(line.serialWritten)) {
            // Once programmed, the converter may list under the serial number it was given: it
            // has had its line, it is not a new one.
            TrackedConverter& renamed = m_tracked[line.serialWritten];
            renamed.id = ++m_lastId;
            renamed.line = line;
        }
        Report(line);
    }

    // Ctrl+C: every identification still running is aborted, gives its farewell and ends;
    // its converter was cut short.
    void EndIdentifications() {
        m_identifications.AbortAll();
        while (m_identifications.Outstanding() > 0) {
            m_identifications.Take(kStopPollInterval);
        }
        for (auto& [serial, tracked] : m_tracked) {
            if (tracked.stage != Stage::Identifying) continue;
            tracked.stage = Stage::Done;
            tracked.line.outcome = StationOutcome::CutShort;
            tracked.line.step = StationStep::Identify;
            Report(tracked.line);
        }
    }

    const StationServices& m_services;
    CBackgroundIdentifications m_identifications;
    std::map<std::string, TrackedConverter> m_tracked;  // by serial number
    std::set<std::string> m_ambiguous;                  // reported, still attached
    std::map<std::string, int> m_readMismatches;        // by serial number
    int m_lastId = 0;
    StationRun m_run;
};

}  // namespace

StationRun RunStation(const StationServices& services) {
    return CStation(services).Run();
}

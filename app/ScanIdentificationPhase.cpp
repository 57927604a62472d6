#include "ScanIdentificationPhase.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "ConcurrentIdentification.h"
#include "ScanAttempts.h"

namespace {

struct PortToIdentify {
    PortName port;
    std::vector<int> rows;
    std::uint32_t knownType = kDeviceTypeNone;
    int attemptsEnded = 0;
};

// Hears the identifications on the scan's worker thread, the only one that touches the view.
class CRowFiller final : public IIdentificationListener {
public:
    CRowFiller(const WorkflowServices& services, std::vector<PortToIdentify>& ports,
               CScanBars& bars, ScanResult& scan)
        : m_services(services), m_ports(ports), m_bars(bars), m_scan(scan) {}

    void AttemptEnded(std::size_t portIndex) override {
        PortToIdentify& port = m_ports[portIndex];
        // Notices past the limit are dropped, so one port cannot use up another port's share of
        // the bar.
        if (port.attemptsEnded >= kIdentificationAttempts) return;
        ++port.attemptsEnded;
        m_bars.DeviceTo(++m_attemptsEnded);
    }

    void PortDone(std::size_t portIndex, const PortIdentification& outcome) override {
        // An identified port needs no further attempts: its share of the bar is done.
        PortToIdentify& port = m_ports[portIndex];
        // Credits the attempts that were not needed: with a limit of 3 and one attempt ended, 2
        // are added.
        m_attemptsEnded += kIdentificationAttempts - port.attemptsEnded;
        port.attemptsEnded = kIdentificationAttempts;
        m_bars.DeviceTo(m_attemptsEnded);
        for (const int row : port.rows) {
            ShowIdentification(m_services, m_scan.converters[static_cast<std::size_t>(row)],
                               outcome.result, outcome.type);
            m_bars.RowComplete();
        }
    }

    bool StopRequested() override { return m_services.view.CloseRequested(); }

private:
    const WorkflowServices& m_services;
    std::vector<PortToIdentify>& m_ports;
    CScanBars& m_bars;
    ScanResult& m_scan;
    int m_attemptsEnded = 0;
};

// Each port once, in the order the rows first show it.
std::vector<PortToIdentify> GroupByPort(const std::vector<RowAwaitingIdentification>& rows) {
    std::vector<PortToIdentify> ports;
    for (const RowAwaitingIdentification& awaiting : rows) {
        const auto found = std::find_if(ports.begin(), ports.end(), [&](const auto& port) {
            return port.port == awaiting.port;
        });
        if (found != ports.end()) {
            found->rows.push_back(awaiting.row);
        } else {
            ports.push_back({awaiting.port, {awaiting.row}, awaiting.knownType});
        }
    }
    return ports;
}

}  // namespace

bool IdentifyAwaitingRows(const WorkflowServices& services,
                          const std::vector<RowAwaitingIdentification>& rows, CScanBars& bars,
                          ScanResult& scan) {
    std::vector<PortToIdentify> ports = GroupByPort(rows);
    const std::size_t attemptLimit = INT_MAX / kIdentificationAttempts;
    bars.BeginIdentification(static_cast<int>(std::min(ports.size(), attemptLimit)) *
                             kIdentificationAttempts);

    std::vector<PortName> names;
    std::vector<std::uint32_t> knownTypes;
    for (const PortToIdentify& port : ports) {
        names.push_back(port.port);
        knownTypes.push_back(port.knownType);
    }
    // Each attempt is kept under its port, for the rows that show it.
    CAttemptLog attempts(services.identifiers);
    const WorkflowServices identifying{services.view, services.library, services.codec, attempts,
                                       services.libraryProblem};
    CRowFiller filler(identifying, ports, bars, scan);
    const bool finished = IdentifyPortsConcurrently(attempts, names, filler, {}, {}, knownTypes);
    for (const RowAwaitingIdentification& awaiting : rows)
        scan.converters[static_cast<std::size_t>(awaiting.row)].attempts =
            attempts.On(awaiting.port);
    return finished;
}

void FinishScan(const WorkflowServices& services,
                const std::vector<RowAwaitingIdentification>& rows, CScanBars& bars,
                ScanResult& scan) {
    MarkSharedChipIds(scan);
    scan.stopped =
        services.view.CloseRequested() || !IdentifyAwaitingRows(services, rows, bars, scan);
}

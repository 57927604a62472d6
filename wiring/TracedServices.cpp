#include "TracedServices.h"

#include "PortProblemTexts.h"
#include "TracingLibrarySource.h"
#include "TracingPortDriver.h"

CTracedServices::CTracedServices(std::unique_ptr<IConverterLibrarySource> libraries,
                                 std::unique_ptr<IPortDriver> ports,
                                 const std::filesystem::path& tracePath,
                                 const std::string& quotedPath)
    : m_libraries(std::move(libraries)), m_ports(std::move(ports)) {
    if (!tracePath.empty()) m_trace = CTraceWriter::OpenFile(tracePath);
    if (!m_trace) return;
    m_trace->Write("trace.Start", "file=" + quotedPath, "ok");
    m_tracedLibraries = std::make_unique<CTracingLibrarySource>(*m_libraries, *m_trace);
    m_tracedPorts = std::make_unique<CTracingPortDriver>(*m_ports, *m_trace, PortFailureWords);
}

void CTracedServices::Note(std::string_view call, std::string_view arguments,
                           std::string_view result) {
    if (m_trace) m_trace->Write(call, arguments, result);
}

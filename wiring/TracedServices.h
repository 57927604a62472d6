#pragma once
// The converter libraries and the ports a program works with, traced to a support file when one
// is named (both programs, on every platform): made once, kept until the process ends.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ConverterLibrarySource.h"
#include "PortDriver.h"
#include "TraceWriter.h"

class CTracedServices {
public:
    // An empty `tracePath`, or a file that cannot be opened, leaves both untraced. `quotedPath` is
    // how the trace's first line names the file.
    CTracedServices(std::unique_ptr<IConverterLibrarySource> libraries,
                    std::unique_ptr<IPortDriver> ports, const std::filesystem::path& tracePath,
                    const std::string& quotedPath);

    IConverterLibrarySource& Libraries() {
        return m_tracedLibraries ? *m_tracedLibraries : *m_libraries;
    }
    IPortDriver& Ports() { return m_tracedPorts ? *m_tracedPorts : *m_ports; }
    bool Traced() const { return m_trace != nullptr; }
    // A line of the program's own in the trace (nothing when it is not traced).
    void Note(std::string_view call, std::string_view arguments, std::string_view result);

private:
    // Declared before what writes to it, so it goes last.
    std::unique_ptr<CTraceWriter> m_trace;
    std::unique_ptr<IConverterLibrarySource> m_libraries;
    std::unique_ptr<IPortDriver> m_ports;
    std::unique_ptr<IConverterLibrarySource> m_tracedLibraries;
    std::unique_ptr<IPortDriver> m_tracedPorts;
};

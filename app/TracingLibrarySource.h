#pragma once
// A source of converter libraries whose libraries are traced: every library call, and every
// attempt to get the libraries, goes to the support trace.
#include <memory>

#include "ConverterLibrarySource.h"
#include "TraceWriter.h"
#include "TracingConverterLibrary.h"

class CTracingLibrarySource final : public IConverterLibrarySource {
public:
    // Both must outlive the object.
    CTracingLibrarySource(IConverterLibrarySource& inner, CTraceWriter& trace)
        : m_inner(inner), m_trace(trace), m_tracedAtSource(inner.TraceCallsTo(trace)) {}

    IConverterLibrary* Acquire(std::wstring& problem) override;

private:
    IConverterLibrarySource& m_inner;
    CTraceWriter& m_trace;
    bool m_tracedAtSource;  // the source's libraries write their calls themselves
    std::unique_ptr<CTracingConverterLibrary> m_traced;
};

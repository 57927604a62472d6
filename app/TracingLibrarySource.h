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
        : m_inner(inner), m_trace(trace) {}

    IConverterLibrary* Acquire(std::wstring& problem) override;

private:
    IConverterLibrarySource& m_inner;
    CTraceWriter& m_trace;
    std::unique_ptr<CTracingConverterLibrary> m_traced;
};

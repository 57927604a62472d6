#include "TracingLibrarySource.h"

#include "TraceText.h"

IConverterLibrary* CTracingLibrarySource::Acquire(std::wstring& problem) {
    IConverterLibrary* library = m_inner.Acquire(problem);
    m_trace.Write("library.Acquire", "",
                  library != nullptr ? "loaded" : "failed problem=" + QuotedText(problem));
    if (library == nullptr || m_tracedAtSource) return library;
    // The source may hand out another library after a failed load; the wrapper follows it.
    if (!m_traced || &m_traced->Inner() != library) {
        m_traced = std::make_unique<CTracingConverterLibrary>(*library, m_trace);
    }
    return m_traced.get();
}

#pragma once
// Where the workflows get the converter libraries from: the vendor's DLLs in the program, an
// in-memory bench or a gated fake in the dialog tests.
#include <string>

#include "ConverterLibrary.h"

class CTraceWriter;

class IConverterLibrarySource {
public:
    virtual ~IConverterLibrarySource() = default;
    // The library, loaded on first use; null when it cannot be loaded, with the reason in
    // `problem` (German, for the user). A failed load is tried again on the next call, so a
    // driver installed meanwhile is found by the next scan. Called on worker threads, one at a
    // time.
    virtual IConverterLibrary* Acquire(std::wstring& problem) = 0;
    // Asks the source to write its libraries' calls to `trace` (which outlives it) on their own
    // side, as the library beneath them has them (the vendor's calls and records); false where
    // it has no such side, and the calls of IConverterLibrary are traced instead.
    virtual bool TraceCallsTo(CTraceWriter& trace) {
        (void)trace;
        return false;
    }
};

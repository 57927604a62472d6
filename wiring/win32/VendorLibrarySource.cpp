/*
 * Loads the vendor libraries on the first Acquire, hands out the same object from then on and
 * connects it to a trace writer once one is given.
 */
#include "VendorLibrarySource.h"

#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

class CVendorLibrarySource final : public IConverterLibrarySource {
public:
    IConverterLibrary* Acquire(std::wstring& problem) override {
        if (!m_library) {
            VendorConverterLibrary::LoadResult loaded = VendorConverterLibrary::Load();
            // A failed load is not kept, so the next Acquire tries again.
            if (!loaded.status.Ok() || !loaded.library) {
                problem = ConverterLibraryLoadMessage(loaded.status);
                return nullptr;
            }
            m_library = std::move(loaded.library);
            if (m_trace != nullptr) m_library->TraceTo(*m_trace);
        }
        return m_library.get();
    }

    // The vendor's calls, with the whole vendor record each one moves.
    bool TraceCallsTo(CTraceWriter& trace) override {
        // Remembered for a library loaded later, so tracing may be asked for before or after the
        // first Acquire; the writer is not owned and must outlive its use here.
        m_trace = &trace;
        if (m_library) m_library->TraceTo(trace);
        return true;
    }

private:
    std::unique_ptr<VendorConverterLibrary> m_library;
    CTraceWriter* m_trace = nullptr;
};

}  // namespace

std::unique_ptr<IConverterLibrarySource> MakeVendorLibrarySource() {
    return std::make_unique<CVendorLibrarySource>();
}

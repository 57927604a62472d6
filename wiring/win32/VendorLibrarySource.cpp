#include "VendorLibrarySource.h"

#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

class CVendorLibrarySource final : public IConverterLibrarySource {
public:
    IConverterLibrary* Acquire(std::wstring& problem) override {
        if (!m_library) {
            VendorConverterLibrary::LoadResult loaded = VendorConverterLibrary::Load();
            if (!loaded.status.Ok() || !loaded.library) {
                problem = ConverterLibraryLoadMessage(loaded.status);
                return nullptr;
            }
            m_library = std::move(loaded.library);
        }
        return m_library.get();
    }

private:
    std::unique_ptr<VendorConverterLibrary> m_library;
};

}  // namespace

std::unique_ptr<IConverterLibrarySource> MakeVendorLibrarySource() {
    return std::make_unique<CVendorLibrarySource>();
}

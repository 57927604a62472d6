#include "LibFtdiLibrarySource.h"

#include <cstdlib>

#include "ConverterProblemTexts.h"

namespace {

class CLibFtdiLibrarySource final : public IConverterLibrarySource {
public:
    explicit CLibFtdiLibrarySource(ConverterExplanation explain) : m_explain(std::move(explain)) {}

    IConverterLibrary* Acquire(std::wstring& problem) override {
        if (!m_library) {
            // A test bench may show its own kernel device folders in place of /sys.
            const char* sysfs = std::getenv("PELVARO_SYSFS_ROOT");
            LibFtdiLibraryCreation created = CLibFtdiConverterLibrary::Create(
                m_explain, sysfs != nullptr && *sysfs != '\0' ? sysfs : "/sys");
            if (!created.library) {
                if (created.problem) problem = ConverterProblemText(*created.problem);
                return nullptr;
            }
            m_library = std::move(created.library);
        }
        return m_library.get();
    }

private:
    ConverterExplanation m_explain;
    std::unique_ptr<CLibFtdiConverterLibrary> m_library;
};

}  // namespace

std::unique_ptr<IConverterLibrarySource> MakeLibFtdiLibrarySource(ConverterExplanation explain) {
    return std::make_unique<CLibFtdiLibrarySource>(std::move(explain));
}

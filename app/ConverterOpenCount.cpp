#include "ConverterOpenCount.h"

FtStatus CConverterOpenCount::Open(std::int32_t index, FtHandle* handle) {
    // Counted before the call: a batch must not begin while the converter is being opened.
    ++m_open;
    const FtStatus status = m_library.Open(index, handle);
    if (status != FT_OK) --m_open;
    return status;
}

FtStatus CConverterOpenCount::Close(FtHandle handle) {
    const FtStatus status = m_library.Close(handle);
    --m_open;
    return status;
}

IConverterLibrary* CCountingLibrarySource::Acquire(std::wstring& problem) {
    IConverterLibrary* library = m_source.Acquire(problem);
    if (library == nullptr) return nullptr;
    // The source hands out the same library until it loads another.
    if (!m_counted || &m_counted->Counted() != library)
        m_counted = std::make_unique<CConverterOpenCount>(*library, m_open);
    return m_counted.get();
}

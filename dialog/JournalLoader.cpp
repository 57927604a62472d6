#include "JournalLoader.h"

#include <exception>
#include <utility>

bool CJournalLoader::Start(HWND window, UINT message) {
    if (m_job.Running()) return false;
    m_result = {};
    return m_job.Start(
        [this] {
            try {
                std::string text;
                m_result.read = m_journal.ReadText(text, m_result.problem);
                if (m_result.read)
                    m_result.index = std::make_shared<const CJournalIndex>(std::move(text));
            } catch (const std::exception&) {
                // Out of memory for a journal far beyond any real one: said, not a crash.
                m_result = {};
                m_result.problem = {JournalFailure::TooLargeToShow, {}, {}};
            }
        },
        window, message);
}

CJournalLoader::Result CJournalLoader::Take() {
    // Must come before m_result is touched: the job may write it until then.
    m_job.Finish();
    return std::exchange(m_result, {});
}

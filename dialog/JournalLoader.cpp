#include "JournalLoader.h"

#include <exception>
#include <system_error>
#include <utility>

CJournalLoader::~CJournalLoader() {
    if (m_thread.joinable()) m_thread.join();
}

bool CJournalLoader::Start(HWND window, UINT message) {
    if (m_thread.joinable()) return false;
    m_result = {};
    try {
        m_thread = std::thread([this, window, message] {
            try {
                m_result.read = m_journal.Read({}, m_result.contents, m_result.problem);
            } catch (const std::exception&) {
                // Out of memory for a journal far beyond any real one: said, not a crash.
                m_result = {};
                m_result.problem = L"zu gro\u00DF, um es hier zu zeigen";
            }
            ::PostMessageW(window, message, 0, 0);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

CJournalLoader::Result CJournalLoader::Take() {
    if (m_thread.joinable()) m_thread.join();
    return std::exchange(m_result, {});
}

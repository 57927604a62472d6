#include "LineJournalReader.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

// What the reading thread and the window share; the thread keeps it alive while it runs.
struct CLineJournalReader::Read {
    std::mutex mutex;
    bool done = false;
    // The window has gone: nothing is posted.
    bool abandoned = false;
    HWND window = nullptr;
    UINT message = 0;
    LineJournalResult result;
};

namespace {

// The reading threads of every window of the process. A window does not wait for its read; the
// program does, as it ends (at most the login time-out and the query), so no thread is cut off
// inside the driver. Threads that have ended are joined as the next one starts.
class CReadThreads {
public:
    ~CReadThreads() {
        for (std::thread& thread : m_threads) thread.join();
    }
    void Add(std::thread thread, std::shared_ptr<CLineJournalReader::Read> read) {
        const std::lock_guard lock(m_mutex);
        for (std::size_t at = 0; at < m_threads.size();) {
            if (Done(*m_reads[at])) {
                m_threads[at].join();
                m_threads.erase(m_threads.begin() + static_cast<std::ptrdiff_t>(at));
                m_reads.erase(m_reads.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                ++at;
            }
        }
        m_threads.push_back(std::move(thread));
        m_reads.push_back(std::move(read));
    }

private:
    static bool Done(CLineJournalReader::Read& read);
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<std::shared_ptr<CLineJournalReader::Read>> m_reads;
};

CReadThreads& ReadThreads() {
    static CReadThreads threads;
    return threads;
}

LineJournalResult ReadLine(const LineJournalRequest& request) {
    LineJournalResult result;
    auto opened = OpenCurrentCentral(request.connectionString, request.loginTimeout);
    if (auto* failure = std::get_if<CentralFailure>(&opened)) {
        result.failure = std::move(*failure);
        return result;
    }
    OdbcConnection& connection = std::get<OdbcConnection>(opened);
    OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection, request.filter);
    connection.Rollback();
    if (!read.ok()) {
        result.failure = read.failure();
    } else {
        result.read = std::move(read.value());
    }
    return result;
}

bool CReadThreads::Done(CLineJournalReader::Read& read) {
    const std::lock_guard lock(read.mutex);
    return read.done;
}

}  // namespace

CLineJournalReader::~CLineJournalReader() {
    if (!m_read) return;
    const std::lock_guard lock(m_read->mutex);
    m_read->abandoned = true;
}

bool CLineJournalReader::Start(LineJournalRequest request, HWND window, UINT message) {
    if (Running()) return false;
    auto read = std::make_shared<Read>();
    read->window = window;
    read->message = message;
    try {
        std::thread thread([read, request = std::move(request)] {
            LineJournalResult result;
            try {
                result = ReadLine(request);
            } catch (const std::exception&) {
                // Out of memory for rows far beyond any asked for: ODBC's own state for it.
                result = {};
                result.failure =
                    OdbcFailure{OdbcStep::Fetch, "HY001", 0, "Memory allocation error"};
            }
            const std::lock_guard lock(read->mutex);
            read->result = std::move(result);
            read->done = true;
            if (!read->abandoned) ::PostMessageW(read->window, read->message, 0, 0);
        });
        ReadThreads().Add(std::move(thread), read);
    } catch (const std::system_error&) {
        return false;
    }
    m_read = std::move(read);
    return true;
}

bool CLineJournalReader::Running() const {
    if (!m_read) return false;
    const std::lock_guard lock(m_read->mutex);
    return !m_read->done;
}

LineJournalResult CLineJournalReader::Take() {
    if (!m_read) return {};
    const std::lock_guard lock(m_read->mutex);
    if (!m_read->done) return {};
    LineJournalResult result = std::move(m_read->result);
    m_read->result = {};
    return result;
}

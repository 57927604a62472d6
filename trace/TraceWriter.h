#pragma once
// Writes the support trace: one line per call, safe to use from several threads at once.
//
//   <ms since start> t<thread> <call>(<arguments>) = <result>[ | <bytes in hex>]
//
// The time stamp counts from the writer's creation, with microsecond resolution; the thread is
// numbered in the order threads first wrote (t1, t2, ...).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

class CTraceWriter {
public:
    // Writes to `out`, which must outlive the writer.
    explicit CTraceWriter(std::ostream& out);
    ~CTraceWriter();
    CTraceWriter(const CTraceWriter&) = delete;
    CTraceWriter& operator=(const CTraceWriter&) = delete;

    // A writer on a new file at `path` (an existing file is replaced); null when the file cannot
    // be opened for writing.
    static std::unique_ptr<CTraceWriter> OpenFile(const std::filesystem::path& path);

    // One line; `bytes` (may be null when `byteCount` is 0) are appended in hex. Written and
    // flushed at once, so a trace stays complete up to the last call if the program is killed.
    void Write(std::string_view call, std::string_view arguments, std::string_view result,
               const std::uint8_t* bytes = nullptr, std::size_t byteCount = 0);

private:
    explicit CTraceWriter(std::unique_ptr<std::ostream> file);
    int ThreadNumber();  // with m_mutex held

    std::unique_ptr<std::ostream> m_ownedFile;
    std::ostream& m_out;
    std::mutex m_mutex;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::map<std::thread::id, int> m_threadNumbers;
};

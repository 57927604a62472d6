/*
 * Builds each trace line in memory and writes it in one go under a mutex, so lines from different
 * threads never mix. The stream is either the caller's or a file the writer owns; Write uses both
 * through m_out.
 */
#include "TraceWriter.h"

#include <cstdio>
#include <fstream>

#include "TraceText.h"

CTraceWriter::CTraceWriter(std::ostream& out) : m_out(out) {}

// m_ownedFile is declared before m_out and so is set first; swapping the members would bind m_out
// through an empty pointer.
CTraceWriter::CTraceWriter(std::unique_ptr<std::ostream> file)
    : m_ownedFile(std::move(file)), m_out(*m_ownedFile) {}

CTraceWriter::~CTraceWriter() = default;

std::unique_ptr<CTraceWriter> CTraceWriter::OpenFile(const std::filesystem::path& path) {
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!file->is_open()) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CTraceWriter>(new CTraceWriter(std::move(file)));
}

int CTraceWriter::ThreadNumber() {
    // The size is read before the insertion, so the first thread gets 1; a known thread keeps its
    // number.
    const auto [entry, added] = m_threadNumbers.try_emplace(
        std::this_thread::get_id(), static_cast<int>(m_threadNumbers.size()) + 1);
    return entry->second;
}

void CTraceWriter::Write(std::string_view call, std::string_view arguments, std::string_view result,
                         const std::uint8_t* bytes, std::size_t byteCount) {
    // 12345 microseconds become "12.345"; the padding to three digits keeps 12005 as "12.005".
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_start);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld",
                  static_cast<long long>(elapsed.count() / 1000),
                  static_cast<long long>(elapsed.count() % 1000));

    std::string line = stamp;
    // Guards the thread numbers as well as the stream. The time is taken before it, so waiting for
    // another thread's line does not count.
    const std::lock_guard<std::mutex> hold(m_mutex);
    line += " t" + std::to_string(ThreadNumber()) + " ";
    line.append(call);
    line += '(';
    line.append(arguments);
    line += ") = ";
    line.append(result);
    if (byteCount > 0 && bytes != nullptr) {
        line += " | ";
        line += HexBytes(bytes, byteCount);
    }
    line += '\n';
    m_out << line;
    m_out.flush();
}

#pragma once
// Reads the line's journal from its database on a thread of its own, so the journal window never
// waits for the line: a connection may take its whole login time-out where the server is down
// or silent. When the read is over, `message` is posted to the window, which then takes the
// result. One read at a time; a window that goes while a read runs leaves it to end by itself
// (the thread holds everything it uses) and is posted nothing; the program waits for such reads
// as it ends.
#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "CentralForwardingSink.h"
#include "CentralJournalQuery.h"

struct LineJournalRequest {
    std::string connectionString;
    std::chrono::seconds loginTimeout{5};
    CentralJournalFilter filter;
};

struct LineJournalResult {
    // Why the line could not be read; none when `read` holds what it gave.
    std::optional<CentralFailure> failure;
    CentralJournalRead read;
};

class CLineJournalReader {
public:
    CLineJournalReader() = default;
    ~CLineJournalReader();
    CLineJournalReader(const CLineJournalReader&) = delete;
    CLineJournalReader& operator=(const CLineJournalReader&) = delete;

    // Starts a read unless one runs; false then, or when no thread could be started.
    bool Start(LineJournalRequest request, HWND window, UINT message);
    bool Running() const;
    // After the message: the read's result.
    LineJournalResult Take();

    // What the reading thread and the window share.
    struct Read;

private:
    std::shared_ptr<Read> m_read;
};

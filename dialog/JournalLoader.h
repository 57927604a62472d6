#pragma once
// Reads the journal on a thread of its own, so a journal of a hundred thousand entries never
// holds up the window: when the read is over, `message` is posted to the window, which then
// takes the result. One read at a time.
#include <windows.h>

#include <string>
#include <thread>

#include "Journal.h"

class CJournalLoader {
public:
    struct Result {
        bool read = false;  // false: the journal exists but could not be read (`problem`)
        JournalContents contents;
        std::wstring problem;
    };

    explicit CJournalLoader(const IRewriteJournal& journal) : m_journal(journal) {}
    // Waits for a read still running: it uses the journal, which may not outlive this.
    ~CJournalLoader();
    CJournalLoader(const CJournalLoader&) = delete;
    CJournalLoader& operator=(const CJournalLoader&) = delete;

    // Starts a read unless one runs (false then).
    bool Start(HWND window, UINT message);
    bool Running() const { return m_thread.joinable(); }
    // After the message: the read's result (the thread has ended or ends at once).
    Result Take();

private:
    const IRewriteJournal& m_journal;
    std::thread m_thread;
    // Written by the thread before it posts the message, read only after it has been joined.
    Result m_result;
};

#pragma once
// Reads the journal and indexes its lines on a thread of its own, so a journal of a hundred
// thousand entries never holds up the window: when that is done, `message` is posted to the
// window, which then takes the result. One read at a time.
#include <windows.h>

#include <memory>
#include <string>

#include "BackgroundJob.h"
#include "Journal.h"
#include "JournalIndex.h"

class CJournalLoader {
public:
    struct Result {
        bool read = false;  // false: the journal exists but could not be read (`problem`)
        std::shared_ptr<const CJournalIndex> index;
        JournalProblem problem;
    };

    explicit CJournalLoader(const IRewriteJournal& journal) : m_journal(journal) {}

    // Starts a read unless one runs (false then).
    bool Start(HWND window, UINT message);
    bool Running() const { return m_job.Running(); }
    // After the message: the read's result.
    Result Take();

private:
    const IRewriteJournal& m_journal;
    // Written by the job before it posts the message, read only after it has finished.
    Result m_result;
    // Last, so it is destroyed first: a read still running finishes while the rest is there.
    CBackgroundJob m_job;
};

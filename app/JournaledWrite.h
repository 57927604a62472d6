#pragma once
// The one way a record reaches a converter's EEPROM: the journal entry on the disk first, then
// the programming call, then the record read back and compared, then the outcome in the journal.
// It shows nothing: what happened, and the messages for it, go into the converter's result for
// its caller to show.
#include <functional>
#include <string>

#include "ConverterLibrary.h"
#include "Journal.h"
#include "RewriteResult.h"

// Keeps a message in the converter's result (for the caller to show).
void KeepMessage(ConverterWriteResult& result, const std::wstring& caption,
                 const std::wstring& text, std::uint32_t style);

struct JournaledWriteStep {
    IConverterLibrary& library;
    IRewriteJournal& journal;
    // The workflow's caption, for a journal that cannot be written.
    std::wstring caption;
    // Told once the programming call has succeeded, before the read-back.
    std::function<void()> programmed = {};
};

// Writes `entry.write` to the open converter `handle` and fills `result` with the outcome:
// JournalNotWritable (nothing programmed), ProgramFailed, ReadBackFailed, ReadBackDiffers or
// WrittenAndChecked, with the library's status of a failed call. Returns false when the journal
// failed (the walk then programs nothing more).
bool WriteJournaled(const JournaledWriteStep& step, FtHandle handle, JournalEntry& entry,
                    ConverterWriteResult& result);

// "Description, Cbus0" for messages.
std::wstring FieldList(const std::vector<std::string>& fields);

#pragma once
// The one way a record reaches a converter's EEPROM: the journal entry on the disk first, then
// the programming call, then the record read back and compared, then the outcome in the journal.
// Shared by the rewrite and the restore.
#include <string>

#include "ConverterLibrary.h"
#include "DeviceView.h"
#include "Journal.h"
#include "RewriteResult.h"

// Shows a message and keeps it in the converter's result.
void ShowAndKeep(IDeviceView& view, ConverterWriteResult& result, const std::wstring& caption,
                 const std::wstring& text, std::uint32_t style);

struct JournaledWriteStep {
    IDeviceView& view;
    IConverterLibrary& library;
    IRewriteJournal& journal;
    // The workflow's caption, for a journal that cannot be written.
    std::wstring caption;
};

// Writes `entry.write` to the open converter `handle` (its chip ID into the entry first, where
// the entry has none and the library can read it) (device bar 5 before the call, 6 after a
// successful one) and fills `result` with the outcome: JournalNotWritable (nothing programmed),
// ProgramFailed, ReadBackFailed, ReadBackDiffers or WrittenAndChecked. Returns false when the
// journal failed (the walk then programs nothing more), after showing why.
bool WriteJournaled(const JournaledWriteStep& step, FtHandle handle, JournalEntry& entry,
                    ConverterWriteResult& result);

// "Description, Cbus0" for messages.
std::wstring FieldList(const std::vector<std::string>& fields);

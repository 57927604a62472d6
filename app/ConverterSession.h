#pragma once
// One converter in hand: opened by its index, read, checked against what was read of it before,
// written through the journal, read back and closed. The rewrite, the restore and the station
// write through it; the scan and the station read through it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "ConverterLibrary.h"
#include "DeviceView.h"
#include "Journal.h"
#include "RewriteResult.h"

// The owner of one open converter: it is closed exactly once, and the close's status is kept.
class CConverterHandle {
public:
    // Opens converter `index`; OpenStatus() says how that went.
    CConverterHandle(IConverterLibrary& library, std::int32_t index);
    // Closes a converter still open (an early way out); the status then goes unreported.
    ~CConverterHandle();
    CConverterHandle(const CConverterHandle&) = delete;
    CConverterHandle& operator=(const CConverterHandle&) = delete;

    FtStatus OpenStatus() const { return m_openStatus; }
    bool IsOpen() const { return m_open; }
    FtHandle Get() const { return m_handle; }
    // The close's status; FT_OK without a call when it is not open (any more).
    FtStatus Close();

private:
    IConverterLibrary& m_library;
    FtHandle m_handle;
    FtStatus m_openStatus;
    bool m_open = false;
};

// What a converter held when it was read.
struct ConverterReading {
    EepromRecord record;
    std::optional<std::uint32_t> chipId;  // where the library could read it
    // The record could not be read (`record` is empty): what a write cut short leaves.
    bool recordUnreadable = false;
};

// Reads the open converter's record, then its chip ID where the library has one, also when the
// record could not be read. The status of the record's read.
FtStatus ReadOpenConverter(IConverterLibrary& library, FtHandle handle, ConverterReading& reading);

// A chip ID that may decide which converter is meant: read, reported by no other converter
// listed (`shared`) and no blank chip's value.
std::optional<std::uint32_t> UsableChipId(const std::optional<std::uint32_t>& chipId, bool shared);

// A converter read whole and closed again, as the scan and the station read a converter.
struct ConverterRead {
    std::optional<ConverterReading> reading;  // none when opening or reading failed
    // Opened, but its record could not be read: the chip ID where it still could be.
    std::optional<std::uint32_t> unreadableChipId;
    // The port query's answer (empty: the converter has no port); nothing when it failed.
    std::optional<PortName> portAnswer;
    std::optional<LibraryFailure> failure;       // opening or reading
    std::optional<LibraryFailure> closeFailure;  // also when opening or reading failed first
};

// Opens converter `index`, reads its record, chip ID and port, and closes it.
ConverterRead ReadConverter(IConverterLibrary& library, std::int32_t index);

// Why a converter is not the one that was read before.
struct GuardRefusal {
    // Both chips known, and they differ.
    std::optional<std::uint32_t> expectedChip;
    std::optional<std::uint32_t> presentChip;
    bool otherChip = false;
    std::vector<std::string> differingFields;  // the record's fields that changed
    bool readability = false;  // the record could be read one time and not the other
};

// The one guard of every write: the same chip (where both chip IDs are known) holding exactly
// the record that was read before, every string and FT232R field; a converter whose record could
// not be read before must still not be readable. Nothing when it is.
std::optional<GuardRefusal> GuardConverter(const ConverterReading& before,
                                           const ConverterReading& now);

// What a workflow hands one converter's write.
struct ConverterWritePlan {
    std::int32_t index = 0;
    // What the converter held when it was read before: the guard holds the converter to it.
    // `before.recordUnreadable`: the converter's contents are damaged, and only a decision that
    // overwrites them whole may follow.
    ConverterReading before;
    // Another converter listed reported the same chip ID: it decides nothing, and the journal
    // marks it unusable.
    bool chipIdShared = false;
    // Everything up to the programming call: what would be written, nothing written.
    bool probe = false;
    // The workflow's caption, for the journal's messages.
    std::wstring caption;
    // The message for a converter that does not open; none: nothing is shown.
    std::optional<ShownMessage> openFailedMessage;
    // The message for a converter the guard refuses; none: nothing is shown.
    std::function<std::optional<ShownMessage>(const GuardRefusal&, const ConverterReading& now)>
        guardMessage;
    // Given what the converter holds now (guarded), sets `entry` (its write record among the
    // rest) and returns true; or sets the result's outcome and messages and returns false.
    std::function<bool(const ConverterReading& now, JournalEntry& entry,
                       ConverterWriteResult& result)>
        decide;
};

// Who watches a write: the device bar's steps and each message as it comes. Either may be empty.
struct ConverterWriteObserver {
    std::function<void(int barStep)> step;
    std::function<void(const ShownMessage&)> show;
};

// The device bar and the message boxes of a view, as the dialog's and the console's writes show
// them.
ConverterWriteObserver BarAndBoxes(IDeviceView& view);

// Opens, reads, guards, decides, writes journaled, reads back and closes converter
// `plan.index`, filling `result` (its outcome unless it is left to the caller's LeftAlone).
// Returns false when the journal failed: nothing more may be programmed in the run.
bool WriteConverter(IConverterLibrary& library, IRewriteJournal& journal,
                    const ConverterWritePlan& plan, const ConverterWriteObserver& observer,
                    ConverterWriteResult& result);

// The message for a converter the guard refused at `row`, where the last scan listed
// `listedSerial`: another serial number, another chip, or the fields that changed.
std::wstring ConverterNotAsReadText(const IAnsiCodec& codec, int row,
                                    const std::wstring& listedSerial, const GuardRefusal& refusal,
                                    const EepromRecord& now);

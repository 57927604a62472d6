#include "ConverterSession.h"

#include "ChipId.h"

#include "DeviceBar.h"
#include "JournaledWrite.h"
#include "UserTexts.h"

// Open fills m_handle while m_openStatus is being initialized. That works only because m_handle is
// declared before m_openStatus: the other way round, its nullptr initializer would run afterwards
// and wipe the handle.
CConverterHandle::CConverterHandle(IConverterLibrary& library, std::int32_t index)
    : m_library(library), m_openStatus(library.Open(index, &m_handle)) {
    m_open = m_openStatus == FT_OK;
}

CConverterHandle::~CConverterHandle() {
    Close();
}

FtStatus CConverterHandle::Close() {
    if (!m_open) return FT_OK;
    // Cleared before the call, so a close that fails is not tried a second time by the destructor.
    m_open = false;
    return m_library.Close(m_handle);
}

FtStatus ReadOpenConverter(IConverterLibrary& library, FtHandle handle, ConverterReading& reading) {
    const FtStatus status = library.ReadEeprom(handle, reading.record);
    reading.recordUnreadable = status != FT_OK;
    // Also for a record that could not be read: the chip then still tells which converter the
    // damaged one is.
    std::uint32_t chipId = 0;
    if (library.GetChipId(handle, &chipId) == FT_OK) reading.chipId = chipId;
    return status;
}

std::optional<std::uint32_t> UsableChipId(const std::optional<std::uint32_t>& chipId, bool shared) {
    if (!chipId || shared || IsFillerChipId(*chipId)) return std::nullopt;
    return chipId;
}

ConverterRead ReadConverter(IConverterLibrary& library, std::int32_t index) {
    ConverterRead read;
    CConverterHandle converter(library, index);
    if (!converter.IsOpen()) {
        read.failure = LibraryFailure{LibraryCall::Open, converter.OpenStatus()};
        return read;
    }
    ConverterReading reading;
    if (const FtStatus status = ReadOpenConverter(library, converter.Get(), reading);
        status != FT_OK) {
        read.failure = LibraryFailure{LibraryCall::ReadEeprom, status};
        read.unreadableChipId = reading.chipId;
        PortName port;
        if (library.GetPortName(converter.Get(), &port) == FT_OK) read.portAnswer = port;
    } else {
        read.reading = std::move(reading);
        PortName port;
        if (library.GetPortName(converter.Get(), &port) == FT_OK) read.portAnswer = port;
    }
    if (const FtStatus status = converter.Close(); status != FT_OK)
        read.closeFailure = LibraryFailure{LibraryCall::Close, status};
    return read;
}

std::optional<GuardRefusal> GuardConverter(const ConverterReading& before,
                                           const ConverterReading& now) {
    GuardRefusal refusal;
    refusal.expectedChip = before.chipId;
    refusal.presentChip = now.chipId;
    refusal.otherChip = before.chipId && now.chipId && *before.chipId != *now.chipId;
    refusal.differingFields = DifferingFields(before.record, now.record);
    refusal.readability = before.recordUnreadable != now.recordUnreadable;
    if (!refusal.otherChip && refusal.differingFields.empty() && !refusal.readability)
        return std::nullopt;
    return refusal;
}

std::wstring ConverterNotAsReadText(const IAnsiCodec& codec, int row,
                                    const std::wstring& listedSerial, const GuardRefusal& refusal,
                                    const EepromRecord& now) {
    // The most telling difference comes first. With another serial number, the chip and the fields
    // are not mentioned, even if they differ as well.
    const std::wstring present = codec.Decode(now.serialNumber);
    if (present != listedSerial) return DevicesChangedText(row, listedSerial, present);
    // Both chip IDs may be dereferenced here because GuardConverter sets otherChip only when both
    // are known.
    if (refusal.otherChip)
        return OtherChipText(row, present, *refusal.expectedChip, *refusal.presentChip);
    return ConverterChangedText(row, present, FieldList(refusal.differingFields));
}

namespace {

// Hands the observer the messages kept since the last call, as they come.
class CMessagePassing {
public:
    // Messages already in the result count as passed. If it comes in with one message and gains a
    // second, only the second is shown.
    CMessagePassing(const ConverterWriteObserver& observer, const ConverterWriteResult& result)
        : m_observer(observer), m_result(result), m_passed(result.messages.size()) {}

    void Pass() {
        for (; m_passed < m_result.messages.size(); ++m_passed)
            if (m_observer.show) m_observer.show(m_result.messages[m_passed]);
    }

private:
    // Both are held by reference, so the observer and the result must outlive this object.
    const ConverterWriteObserver& m_observer;
    const ConverterWriteResult& m_result;
    std::size_t m_passed;
};

void Step(const ConverterWriteObserver& observer, int barStep) {
    if (observer.step) observer.step(barStep);
}

// The open converter: read, guarded, decided and written. Returns false when the journal failed.
bool WriteOpenConverter(IConverterLibrary& library, IRewriteJournal& journal,
                        const ConverterWritePlan& plan, const ConverterWriteObserver& observer,
                        FtHandle handle, ConverterWriteResult& result, CMessagePassing& messages) {
    Step(observer, kBarReading);
    ConverterReading now;
    if (const FtStatus status = ReadOpenConverter(library, handle, now);
        status != FT_OK && !plan.before.recordUnreadable) {
        result.outcome = WriteOutcome::ReadFailed;
        result.libraryFailure = LibraryFailure{LibraryCall::ReadEeprom, status};
        KeepMessage(result, kTextFtErrorCaption, kTextEepromReadFailed, kErrorBoxStyle);
        return true;
    }
    if (!now.recordUnreadable) result.read = now.record;
    // Chip IDs that tell no converter apart are compared by nobody.
    ConverterReading guardedBefore = plan.before;
    guardedBefore.chipId = UsableChipId(plan.before.chipId, plan.chipIdShared);
    ConverterReading guardedNow = now;
    guardedNow.chipId = UsableChipId(now.chipId, plan.chipIdShared);
    if (const auto refusal = GuardConverter(guardedBefore, guardedNow)) {
        // Never write what was meant for one converter into another, nor over a record that
        // changed since it was read.
        result.outcome = WriteOutcome::Guard;
        result.differingFields = refusal->differingFields;
        if (plan.guardMessage) {
            if (const auto message = plan.guardMessage(*refusal, now))
                result.messages.push_back(*message);
        }
        return true;
    }
    Step(observer, kBarChecked);

    JournalEntry entry;
    entry.converterIndex = plan.index;
    entry.chipId = now.chipId;
    entry.chipIdUsable = !now.chipId || guardedNow.chipId.has_value();
    entry.readUnknown = now.recordUnreadable;
    entry.read = now.record;
    const bool decided = plan.decide(now, entry, result);
    // Shown before anything is written: a decision's note may say how it will be written.
    messages.Pass();
    if (!decided) return true;
    Step(observer, kBarDecided);
    result.programmed = entry.write;
    Step(observer, kBarProgramming);
    if (plan.probe) {
        result.outcome = WriteOutcome::WouldWrite;
        return true;
    }
    const JournaledWriteStep step{library, journal, plan.caption,
                                  [&observer] { Step(observer, kBarReadingBack); }};
    return WriteJournaled(step, handle, entry, result);
}

}  // namespace

// Both functions hold `view` by reference, so it must outlive the observer.
ConverterWriteObserver BarAndBoxes(IDeviceView& view) {
    return {[&view](int step) { view.SetDevicePos(step); },
            [&view](const ShownMessage& message) {
                view.ShowMessage(message.text, message.caption, message.style);
            }};
}

bool WriteConverter(IConverterLibrary& library, IRewriteJournal& journal,
                    const ConverterWritePlan& plan, const ConverterWriteObserver& observer,
                    ConverterWriteResult& result) {
    // Made before anything can add a message, since messages present at this point are never
    // shown.
    CMessagePassing messages(observer, result);
    Step(observer, kBarOpening);
    CConverterHandle converter(library, plan.index);
    if (!converter.IsOpen()) {
        result.outcome = WriteOutcome::OpenFailed;
        result.libraryFailure = LibraryFailure{LibraryCall::Open, converter.OpenStatus()};
        if (plan.openFailedMessage) result.messages.push_back(*plan.openFailedMessage);
        messages.Pass();
        Step(observer, kBarClosing);
        Step(observer, kBarDone);
        return true;
    }

    // Written stays the outcome until something says otherwise.
    result.outcome = WriteOutcome::WrittenAndChecked;
    const bool journalWritten =
        WriteOpenConverter(library, journal, plan, observer, converter.Get(), result, messages);
    // Shows what the work left behind before the close, so a message about a failed close comes
    // last.
    messages.Pass();

    Step(observer, kBarClosing);
    if (const FtStatus status = converter.Close(); status != FT_OK) {
        result.closeFailed = true;
        result.closeStatus = status;
        // An earlier failure keeps its outcome; closeFailed and closeStatus record the failed
        // close either way.
        if (!IsFailure(result.outcome)) result.outcome = WriteOutcome::CloseFailed;
        KeepMessage(result, kTextFtErrorCaption, kTextCloseFailed, kErrorBoxStyle);
        messages.Pass();
    }
    Step(observer, kBarDone);
    return journalWritten;
}

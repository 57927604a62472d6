#include "InMemoryConverterBench.h"

#include <utility>

#include "ConverterRecordTransfer.h"
#include "FtStatusCodes.h"
#include "VendorRecord.h"

std::size_t InMemoryConverterBench::AddConverter(ConverterState state) {
    // A state copied from another converter may carry older descriptors; dropping them makes the
    // listing show what it holds now.
    state.pluggedInAs.reset();
    m_converters.push_back(Slot{std::move(state)});
    return m_converters.size() - 1;
}

void InMemoryConverterBench::SetConverters(std::vector<ConverterState> states) {
    // The counters of each slot go with it, but the totals for invalid handles and device count
    // calls run on.
    m_converters.clear();
    for (ConverterState& state : states) AddConverter(std::move(state));
}

void InMemoryConverterBench::RemoveConverter(std::size_t index) {
    if (index >= m_converters.size()) return;
    m_converters.erase(m_converters.begin() + static_cast<std::ptrdiff_t>(index));
    // Handles must follow their converter to its new index. After removing index 1 of three, a
    // handle to 2 becomes 1, a handle to 1 becomes kPulledOut and a handle to 0 stays.
    for (auto& [value, openIndex] : m_openHandles) {
        if (openIndex == index) {
            openIndex = kPulledOut;
        } else if (openIndex != kPulledOut && openIndex > index) {
            // kPulledOut is the largest index value and would pass the greater-than test, so it is
            // excluded first; decremented, it would no longer be the marker that IndexOfHandle
            // returns.
            --openIndex;
        }
    }
}

void InMemoryConverterBench::Replug(std::size_t index) {
    // As in SetFailure, an index out of range throws std::out_of_range, whereas RemoveConverter
    // ignores it.
    m_converters.at(index).state.pluggedInAs.reset();
}

void InMemoryConverterBench::SetFailure(std::size_t index, ConverterOperation operation,
                                        bool fails) {
    auto& failing = m_converters.at(index).state.failingOperations;
    if (fails) {
        failing.insert(operation);
    } else {
        failing.erase(operation);
    }
}

std::optional<std::size_t> InMemoryConverterBench::IndexOfHandle(FtHandle handle) const {
    const auto found = m_openHandles.find(handle.value);
    if (found == m_openHandles.end()) return std::nullopt;
    return found->second;
}

bool InMemoryConverterBench::IsOpen(std::size_t index) const {
    for (const auto& [value, openIndex] : m_openHandles) {
        if (openIndex == index) return true;
    }
    return false;
}

// Sets `failure` only when it returns null. The pointer is into the vector, so it holds only until
// converters are added or removed.
InMemoryConverterBench::Slot* InMemoryConverterBench::SlotOfHandle(FtHandle handle,
                                                                   FtStatus& failure) {
    const std::optional<std::size_t> index = IndexOfHandle(handle);
    if (!index) {
        ++m_invalidHandleCalls;
        failure = ft_status::kInvalidHandle;
        return nullptr;
    }
    // Covers kPulledOut as well as an index lost when SetConverters left fewer converters. The
    // handle is known, so it isn't counted as invalid.
    if (*index >= m_converters.size()) {
        failure = ft_status::kDeviceNotFound;
        return nullptr;
    }
    return &m_converters[*index];
}

FtStatus InMemoryConverterBench::GetDeviceCount(std::uint32_t* count) {
    // Counted ahead of the checks, so refused and failing calls are included.
    ++m_deviceCountCalls;
    if (count == nullptr) return ft_status::kInvalidParameter;
    if (m_deviceCountFails) return ft_status::kIoError;
    *count = static_cast<std::uint32_t>(m_converters.size());
    return FT_OK;
}

FtStatus InMemoryConverterBench::GetDeviceSerialNumber(std::uint32_t index, std::string& serial) {
    if (index >= m_converters.size()) return ft_status::kDeviceNotFound;
    const ConverterState& state = m_converters[index].state;
    const bool portOpen = state.comPort && m_openComPorts.Contains(*state.comPort);
    std::string listed = ListedDescriptors(state, m_listing, portOpen).serialNumber;
    // As the chip-id library hands it out: whole, or refused when the listing has no room for it.
    if (listed.size() > kLongestListedSerial) return ft_status::kInvalidParameter;
    serial = std::move(listed);
    return FT_OK;
}

FtStatus InMemoryConverterBench::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    // Tested before the handle, so a null pointer together with a bad handle doesn't raise the
    // invalid handle count.
    if (chipId == nullptr) return ft_status::kInvalidParameter;
    FtStatus failure = FT_OK;
    Slot* slot = SlotOfHandle(handle, failure);
    if (slot == nullptr) return failure;
    // A converter without one stands for another chip or a library without the call.
    if (!slot->state.chipId) return ft_status::kNotSupported;
    *chipId = *slot->state.chipId;
    return FT_OK;
}

FtStatus InMemoryConverterBench::Open(std::int32_t index, FtHandle* handle) {
    if (handle == nullptr) return ft_status::kInvalidParameter;
    if (index < 0 || static_cast<std::size_t>(index) >= m_converters.size()) {
        return ft_status::kDeviceNotFound;
    }
    const auto converterIndex = static_cast<std::size_t>(index);
    Slot& slot = m_converters[converterIndex];
    if (slot.state.Fails(ConverterOperation::Open)) return ft_status::kDeviceNotOpened;
    // A real converter is busy while opened; a second open shows a handle that was never closed.
    if (IsOpen(converterIndex)) return ft_status::kDeviceNotOpened;
    const std::uintptr_t value = m_nextHandleValue;
    m_nextHandleValue += 0x10;
    m_openHandles.emplace(value, converterIndex);
    ++slot.opens;
    *handle = FtHandle{value};
    return FT_OK;
}

FtStatus InMemoryConverterBench::Close(FtHandle handle) {
    const auto found = m_openHandles.find(handle.value);
    if (found == m_openHandles.end()) {
        ++m_invalidHandleCalls;
        return ft_status::kInvalidHandle;
    }
    const std::size_t index = found->second;
    m_openHandles.erase(found);
    if (index >= m_converters.size()) return ft_status::kDeviceNotFound;
    Slot& slot = m_converters[index];
    ++slot.closes;
    return slot.state.Fails(ConverterOperation::Close) ? ft_status::kIoError : FT_OK;
}

FtStatus InMemoryConverterBench::ReadVendorRecord(FtHandle handle, FT_PROGRAM_DATA* data) {
    FtStatus failure = FT_OK;
    Slot* slot = SlotOfHandle(handle, failure);
    if (slot == nullptr) return failure;
    if (slot->state.Fails(ConverterOperation::Read)) return ft_status::kEepromReadFailed;
    return FillRecordFromState(slot->state, data);
}

// Through the stand-in libraries' record, so the bench reads and programs as they serve it.
FtStatus InMemoryConverterBench::ReadEeprom(FtHandle handle, EepromRecord& record) {
    FT_PROGRAM_DATA data;
    FtProgramStrings strings;
    PrepareProgramData(data, strings);
    const FtStatus status = ReadVendorRecord(handle, &data);
    if (status == FT_OK) record = CaptureEepromRecord(data, strings);
    return status;
}

FtStatus InMemoryConverterBench::ProgramEeprom(FtHandle handle, const EepromRecord& record) {
    FT_PROGRAM_DATA data;
    FtProgramStrings strings;
    if (!StoreEepromRecord(record, data, strings)) {
        // Counted as a call with a handle of no converter where it is one.
        FtStatus failure = FT_OK;
        return SlotOfHandle(handle, failure) == nullptr ? failure : ft_status::kInvalidParameter;
    }
    return ProgramVendorRecord(handle, &data);
}

FtStatus InMemoryConverterBench::ProgramVendorRecord(FtHandle handle, FT_PROGRAM_DATA* data) {
    FtStatus failure = FT_OK;
    Slot* slot = SlotOfHandle(handle, failure);
    if (slot == nullptr) return failure;
    ++slot->programs;
    if (slot->state.Fails(ConverterOperation::Program)) return ft_status::kEepromWriteFailed;
    const ConverterState before = slot->state;
    const FtStatus status = TakeStateFromRecord(data, slot->state);
    if (status == FT_OK) {
        KeepFieldsOnProgram(before, slot->state);
        RememberPluggedInDescriptors(before, slot->state);
        ++slot->programmed;
    }
    return status;
}

FtStatus InMemoryConverterBench::GetComPortNumber(FtHandle handle, std::int32_t* portNumber) {
    FtStatus failure = FT_OK;
    Slot* slot = SlotOfHandle(handle, failure);
    if (slot == nullptr) return failure;
    if (portNumber == nullptr) return ft_status::kInvalidParameter;
    if (slot->state.Fails(ConverterOperation::ComPort)) return ft_status::kIoError;
    // Without a COM port the call still succeeds and leaves the caller's number untouched.
    if (slot->state.comPort) *portNumber = *slot->state.comPort;
    return FT_OK;
}

FtStatus InMemoryConverterBench::GetPortName(FtHandle handle, PortName* port) {
    std::int32_t number = -1;
    // A null `port` is passed on as a null number, so a bad handle is still reported and counted
    // first. It also means that FT_OK implies `port` is set, which the next line relies on. A
    // converter without a port leaves -1 for FromComNumber.
    const FtStatus status = GetComPortNumber(handle, port != nullptr ? &number : nullptr);
    if (status == FT_OK) *port = PortName::FromComNumber(number);
    return status;
}

#pragma once
// The converter library on Linux: FT232R converters (0403:6001) reached through libftdi1 and
// libusb, behind the same seam as the vendor's DLLs on Windows. The kernel's serial driver is
// detached only while a converter is open and attached again when it is closed, so its
// /dev/ttyUSBn is back once Pelvaro is done with the EEPROM.
//
// The EEPROM is read whole and turned into the vendor's record (Ft232rImage); a programming call
// writes the record into the image the read before it on the same handle found (reading it only
// where none came first), refuses any change outside what the record names, and hands libftdi
// the image to program.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ConverterLibrary.h"
#include "ConverterProblem.h"

// Where a failure's cause goes (the device node to grant access to, the bytes a write would have
// changed): the status alone cannot tell the technician what to do.
using ConverterExplanation = std::function<void(const ConverterProblem&)>;

class CLibFtdiConverterLibrary;

struct LibFtdiLibraryCreation {
    std::unique_ptr<CLibFtdiConverterLibrary> library;
    std::optional<ConverterProblem> problem;  // when libusb could not be started
};

class CLibFtdiConverterLibrary final : public IConverterLibrary {
public:
    // `sysfsRoot` is where the kernel's device folders are read ("/sys").
    static LibFtdiLibraryCreation Create(ConverterExplanation explain,
                                         std::string sysfsRoot = "/sys");
    ~CLibFtdiConverterLibrary() override;
    CLibFtdiConverterLibrary(const CLibFtdiConverterLibrary&) = delete;
    CLibFtdiConverterLibrary& operator=(const CLibFtdiConverterLibrary&) = delete;

    // Lists the attached converters anew; the indexes of the calls below refer to this list.
    FtStatus GetDeviceCount(std::uint32_t* count) override;
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override;
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override;
    FtStatus Open(std::int32_t index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override;
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& record) override;
    FtStatus GetPortName(FtHandle handle, PortName* port) override;

private:
    struct State;
    explicit CLibFtdiConverterLibrary(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

#include "LibFtdiConverterLibrary.h"

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "EepromRecord.h"
#include "Ft232rImage.h"
#include "FtStatusCodes.h"
#include "SysfsUsb.h"

namespace {

// The listing asks for this one pair of ids, so a converter carrying others is not found.
constexpr int kVendorId = 0x0403;
constexpr int kProductId = 0x6001;
// How long a closed converter's terminal may take to come back before the identification is left
// to find it missing.
constexpr auto kTerminalReturns = std::chrono::seconds(2);

struct FtdiFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using UniqueFtdi = std::unique_ptr<ftdi_context, FtdiFree>;

// libusb counts references to a device; this gives back the one its owner took.
struct DeviceUnref {
    void operator()(libusb_device* device) const { libusb_unref_device(device); }
};
using DeviceRef = std::unique_ptr<libusb_device, DeviceUnref>;

// One attached converter as the last listing found it.
struct ListedConverter {
    DeviceRef device;
    std::string sysfsFolder;  // empty when sysfs does not show it
    std::string node;         // /dev/bus/usb/BBB/DDD
};

// One open converter: what the handle given out stands for.
struct OpenConverter {
    UniqueFtdi ftdi;
    std::string node;
    PortName port;  // read before the serial driver was detached
    // The image the last read through this handle found, readable or not: what a programming
    // call starts from and is held to, so the write does not read the chip again. Nothing where
    // no read came through, the last read failed, or a write may have changed the chip since.
    std::optional<Ft232rImage> lastRead;
};

std::string NodeOf(libusb_device* device) {
    char node[64];
    // Both numbers are padded to three digits as in the kernel's device tree: bus 1, device 12
    // gives /dev/bus/usb/001/012.
    std::snprintf(node, sizeof(node), "/dev/bus/usb/%03u/%03u",
                  static_cast<unsigned>(libusb_get_bus_number(device)),
                  static_cast<unsigned>(libusb_get_device_address(device)));
    return node;
}

// libftdi programs only an image it has built for the connected chip: it builds one from what was
// read, and ours then takes that image's place. A damaged image fails libftdi's decoding on its
// checksum, so it decodes ours instead. The first failing call's code, or 0.
int TakeImage(ftdi_context* ftdi, Ft232rImage read, Ft232rImage written, bool damaged) {
    const int size = static_cast<int>(written.size());
    Ft232rImage& decoded = damaged ? written : read;
    int code = 0;
    if ((code = ftdi_set_eeprom_buf(ftdi, decoded.data(), size)) < 0) return code;
    if ((code = ftdi_eeprom_decode(ftdi, 0)) < 0) return code;
    if ((code = ftdi_eeprom_build(ftdi)) < 0) return code;
    return std::min(ftdi_set_eeprom_buf(ftdi, written.data(), size), 0);
}

}  // namespace

struct CLibFtdiConverterLibrary::State {
    ConverterExplanation explain;
    std::string sysfsRoot;
    // Used for listing and its error texts only; each open converter has a context of its own.
    UniqueFtdi lister;
    std::mutex mutex;
    std::vector<ListedConverter> listed;
    std::set<OpenConverter*> open;

    void Explain(const ConverterProblem& problem) const {
        if (explain) explain(problem);
    }

    void Explain(ConverterFault fault, const std::string& node) const {
        ConverterProblem problem;
        problem.fault = fault;
        problem.node = node;
        Explain(problem);
    }

    void Explain(ConverterFault fault, const std::string& node, ftdi_context* ftdi,
                 int code) const {
        ConverterProblem problem;
        problem.fault = fault;
        problem.node = node;
        problem.library = LibFtdiError{code, ftdi_get_error_string(ftdi)};
        Explain(problem);
    }

    void Explain(ConverterFault fault, const std::string& node, Ft232rImageProblem image) const {
        ConverterProblem problem;
        problem.fault = fault;
        problem.node = node;
        problem.image = std::move(image);
        Explain(problem);
    }

    OpenConverter* Find(FtHandle handle) {
        // Only a handle this library gave out is taken; any other value finds nothing.
        for (OpenConverter* converter : open)
            if (reinterpret_cast<std::uintptr_t>(converter) == handle.value) return converter;
        return nullptr;
    }

    // The EEPROM's first 128 bytes, as libftdi reads them.
    FtStatus ReadImage(OpenConverter& converter, Ft232rImage& image) {
        if (const int code = ftdi_read_eeprom(converter.ftdi.get()); code < 0) {
            Explain(ConverterFault::EepromReadFailed, converter.node, converter.ftdi.get(), code);
            return ft_status::kEepromReadFailed;
        }
        if (ftdi_get_eeprom_buf(converter.ftdi.get(), image.data(),
                                static_cast<int>(image.size())) < 0)
            return ft_status::kEepromReadFailed;
        return FT_OK;
    }
};

CLibFtdiConverterLibrary::CLibFtdiConverterLibrary(std::unique_ptr<State> state)
    : m_state(std::move(state)) {}

// Closes and frees the converters still open. It takes no lock, so no other thread may be inside a
// call by then.
CLibFtdiConverterLibrary::~CLibFtdiConverterLibrary() {
    for (OpenConverter* converter : m_state->open) {
        ftdi_usb_close(converter->ftdi.get());
        delete converter;
    }
}

LibFtdiLibraryCreation CLibFtdiConverterLibrary::Create(ConverterExplanation explain,
                                                        std::string sysfsRoot) {
    UniqueFtdi lister(ftdi_new());
    if (!lister) return {nullptr, ConverterProblem{ConverterFault::UsbNotStarted}};
    auto state = std::make_unique<State>();
    state->explain = std::move(explain);
    state->sysfsRoot = std::move(sysfsRoot);
    state->lister = std::move(lister);
    return {
        std::unique_ptr<CLibFtdiConverterLibrary>(new CLibFtdiConverterLibrary(std::move(state))),
        std::nullopt};
}

FtStatus CLibFtdiConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    if (count == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    ftdi_device_list* found = nullptr;
    const int number = ftdi_usb_find_all(m_state->lister.get(), &found, kVendorId, kProductId);
    if (number < 0) {
        m_state->Explain(ConverterFault::ListingFailed, {}, m_state->lister.get(), number);
        return ft_status::kIoError;
    }
    std::vector<ListedConverter> listed;
    for (ftdi_device_list* entry = found; entry != nullptr; entry = entry->next) {
        libusb_device* device = libusb_ref_device(entry->dev);
        ListedConverter converter{
            DeviceRef(device),
            SysfsUsbDeviceFolder(m_state->sysfsRoot, libusb_get_bus_number(device),
                                 libusb_get_device_address(device)),
            NodeOf(device)};
        listed.push_back(std::move(converter));
    }
    ftdi_list_free(&found);
    // The same converters in the same order from one listing to the next: by where they sit.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return std::pair(a.sysfsFolder, a.node) < std::pair(b.sysfsFolder, b.node);
    });
    m_state->listed = std::move(listed);
    *count = static_cast<std::uint32_t>(m_state->listed.size());
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::GetDeviceSerialNumber(std::uint32_t index,
                                                         std::string& serialNumber) {
    std::lock_guard lock(m_state->mutex);
    if (index >= m_state->listed.size()) return ft_status::kDeviceNotFound;
    const std::optional<std::string> serial = SysfsUsbSerial(m_state->listed[index].sysfsFolder);
    if (!serial) return ft_status::kOtherError;
    // As the chip-id library hands it out: whole, or refused when the listing has no room for it.
    // Cut short, it could be another converter's serial number.
    if (serial->size() > kLongestListedSerial) return ft_status::kInvalidParameter;
    serialNumber = *serial;
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::Open(std::int32_t index, FtHandle* handle) {
    if (handle == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_state->listed.size())
        return ft_status::kDeviceNotFound;
    const ListedConverter& listed = m_state->listed[static_cast<std::size_t>(index)];
    if (::access(listed.node.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        ConverterProblem denied{ConverterFault::AccessDenied, listed.node};
        denied.systemError = EACCES;
        m_state->Explain(denied);
        return ft_status::kDeviceNotOpened;
    }
    auto converter = std::make_unique<OpenConverter>();
    converter->node = listed.node;
    const std::string terminal = SysfsUsbTerminal(listed.sysfsFolder);
    if (const std::optional<PortName> port = PortName::FromText(terminal)) converter->port = *port;
    converter->ftdi.reset(ftdi_new());
    if (!converter->ftdi) return ft_status::kInsufficientResources;
    // libftdi 1.5 has no setter for it; the member is part of its public context.
    converter->ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (const int code = ftdi_usb_open_dev(converter->ftdi.get(), listed.device.get()); code < 0) {
        m_state->Explain(ConverterFault::OpenFailed, listed.node, converter->ftdi.get(), code);
        return ft_status::kDeviceNotOpened;
    }
    if (converter->ftdi->type != TYPE_R) {
        ftdi_usb_close(converter->ftdi.get());
        m_state->Explain(ConverterFault::NotFt232r, listed.node);
        return ft_status::kNotSupported;
    }
    *handle = FtHandle{reinterpret_cast<std::uintptr_t>(converter.get())};
    m_state->open.insert(converter.release());
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::Close(FtHandle handle) {
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    // Taken out of the set before the USB close, so the handle is dead even if that fails, and a
    // second Close gives kInvalidHandle.
    m_state->open.erase(converter);
    // Frees the object on every return below, while `converter` stays usable until then.
    const std::unique_ptr<OpenConverter> owned(converter);
    // Closing gives the converter back to the kernel's serial driver.
    if (ftdi_usb_close(converter->ftdi.get()) < 0) return ft_status::kIoError;
    // The driver and udev make the terminal anew a moment later; the identification that follows
    // a read must find it there.
    if (!converter->port.IsEmpty()) {
        // Looks every 20 ms and stops as soon as the terminal is there, after two seconds at the
        // latest; running out of time still gives FT_OK. The mutex is held meanwhile, so other
        // calls wait too.
        const auto deadline = std::chrono::steady_clock::now() + kTerminalReturns;
        while (::access(converter->port.Text().c_str(), F_OK) != 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::GetChipId(FtHandle handle, std::uint32_t* chipId) {
    if (chipId == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    unsigned int id = 0;
    // Read into a local, so *chipId keeps its value when the call fails.
    if (ftdi_read_chipid(converter->ftdi.get(), &id) < 0) return ft_status::kOtherError;
    *chipId = id;
    return FT_OK;
}

// Answers from the name Open saved, without touching the device, since the terminal is gone while
// the converter is open.
FtStatus CLibFtdiConverterLibrary::GetPortName(FtHandle handle, PortName* port) {
    if (port == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    *port = converter->port;
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::ReadEeprom(FtHandle handle, EepromRecord& read) {
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    converter->lastRead.reset();
    Ft232rImage image{};
    if (const FtStatus status = m_state->ReadImage(*converter, image); status != FT_OK)
        return status;
    converter->lastRead = image;
    Ft232rImageProblem problem;
    const std::optional<EepromRecord> record = DecodeFt232rImage(image, problem);
    if (!record) {
        m_state->Explain(ConverterFault::EepromUnreadable, converter->node, std::move(problem));
        return ft_status::kEepromReadFailed;
    }
    read = *record;
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::ProgramEeprom(FtHandle handle, const EepromRecord& target) {
    if (!FitsEepromStrings(target)) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;

    // The image as the chip holds it now is what the write starts from and is held to: as the
    // read before it on this handle found it (the guard's), or read now where none came first.
    if (!converter->lastRead) {
        Ft232rImage image{};
        if (const FtStatus status = m_state->ReadImage(*converter, image); status != FT_OK)
            return status;
        converter->lastRead = image;
    }
    const Ft232rImage read = *converter->lastRead;
    Ft232rImageProblem problem;
    // A wrong checksum is what a write cut short leaves: the whole record is written over it.
    // Strings out of place in an image whose checksum holds are someone else's layout.
    const bool damaged = !Ft232rChecksumHolds(read);
    if (!damaged && !DecodeFt232rImage(read, problem)) {
        m_state->Explain(ConverterFault::UnreadableNothingWritten, converter->node,
                         std::move(problem));
        return ft_status::kEepromReadFailed;
    }
    const std::optional<Ft232rImage> written = damaged
                                                   ? PatchDamagedFt232rImage(read, target, problem)
                                                   : PatchFt232rImage(read, target, problem);
    if (!written) {
        m_state->Explain(ConverterFault::TargetNotHeld, converter->node, std::move(problem));
        return ft_status::kInvalidArgs;
    }
    std::vector<std::size_t> outside = BytesChangedOutsideNamedFields(read, *written);
    if (!outside.empty()) {
        ConverterProblem changes{ConverterFault::ChangesOutsideFields, converter->node};
        changes.offsets = std::move(outside);
        m_state->Explain(changes);
        return ft_status::kOtherError;
    }

    ftdi_context* ftdi = converter->ftdi.get();
    // Whatever comes of it, the chip may no longer hold what was read.
    converter->lastRead.reset();
    const int taken = TakeImage(ftdi, read, *written, damaged);
    if (taken < 0) {
        m_state->Explain(ConverterFault::ImageNotTaken, converter->node, ftdi, taken);
        return ft_status::kEepromWriteFailed;
    }
    if (const int code = ftdi_write_eeprom(ftdi); code < 0) {
        m_state->Explain(ConverterFault::WriteFailed, converter->node, ftdi, code);
        return ft_status::kEepromWriteFailed;
    }
    return FT_OK;
}

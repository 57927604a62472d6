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
#include "FtScalarFields.h"
#include "FtStatusCodes.h"
#include "SysfsUsb.h"

namespace {

constexpr int kVendorId = 0x0403;
constexpr int kProductId = 0x6001;
// How long a closed converter's terminal may take to come back before the identification is left
// to find it missing.
constexpr auto kTerminalReturns = std::chrono::seconds(2);

struct FtdiFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using UniqueFtdi = std::unique_ptr<ftdi_context, FtdiFree>;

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
};

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string NodeOf(libusb_device* device) {
    char node[64];
    std::snprintf(node, sizeof(node), "/dev/bus/usb/%03u/%03u",
                  static_cast<unsigned>(libusb_get_bus_number(device)),
                  static_cast<unsigned>(libusb_get_device_address(device)));
    return node;
}

// Copies `text` into a caller's buffer of its contract size: zero-filled, without a terminator
// when the text fills it.
void PutString(const std::string& text, char* buffer, std::size_t size) {
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size));
}

// The caller's record with its four string buffers, as the vendor's library requires them.
bool HasStringBuffers(const FT_PROGRAM_DATA* data) {
    return data != nullptr && data->Manufacturer != nullptr && data->ManufacturerId != nullptr &&
           data->Description != nullptr && data->SerialNumber != nullptr;
}

std::string TakeString(const char* buffer, std::size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

struct CLibFtdiConverterLibrary::State {
    ConverterExplanation explain;
    std::string sysfsRoot;
    UniqueFtdi lister;
    std::mutex mutex;
    std::vector<ListedConverter> listed;
    std::set<OpenConverter*> open;

    void Explain(const std::wstring& text) const {
        if (explain) explain(text);
    }

    OpenConverter* Find(FtHandle handle) {
        auto* converter = static_cast<OpenConverter*>(handle);
        return open.count(converter) != 0 ? converter : nullptr;
    }

    // The EEPROM's first 128 bytes, as libftdi reads them.
    FtStatus ReadImage(OpenConverter& converter, Ft232rImage& image) {
        if (ftdi_read_eeprom(converter.ftdi.get()) < 0) {
            Explain(L"Das EEPROM des Wandlers an " + Widen(converter.node) +
                    L" lie\u00DF sich nicht lesen: " +
                    Widen(ftdi_get_error_string(converter.ftdi.get())) + L".");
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

CLibFtdiConverterLibrary::~CLibFtdiConverterLibrary() {
    for (OpenConverter* converter : m_state->open) {
        ftdi_usb_close(converter->ftdi.get());
        delete converter;
    }
}

LibFtdiLibraryCreation CLibFtdiConverterLibrary::Create(ConverterExplanation explain,
                                                        std::string sysfsRoot) {
    UniqueFtdi lister(ftdi_new());
    if (!lister) {
        return {nullptr,
                L"Die USB-Bibliothek (libusb) lie\u00DF sich nicht starten; ohne sie erreicht "
                L"Pelvaro keinen Wandler."};
    }
    auto state = std::make_unique<State>();
    state->explain = std::move(explain);
    state->sysfsRoot = std::move(sysfsRoot);
    state->lister = std::move(lister);
    return {
        std::unique_ptr<CLibFtdiConverterLibrary>(new CLibFtdiConverterLibrary(std::move(state))),
        {}};
}

FtStatus CLibFtdiConverterLibrary::GetDeviceCount(std::uint32_t* count) {
    if (count == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    ftdi_device_list* found = nullptr;
    const int number = ftdi_usb_find_all(m_state->lister.get(), &found, kVendorId, kProductId);
    if (number < 0) {
        m_state->Explain(L"Die USB-Ger\u00E4te lie\u00DFen sich nicht auflisten: " +
                         Widen(ftdi_get_error_string(m_state->lister.get())) + L".");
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

FtStatus CLibFtdiConverterLibrary::GetDeviceSerialNumber(std::uint32_t index, char* buffer,
                                                         std::uint32_t size) {
    if (buffer == nullptr || size == 0) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    if (index >= m_state->listed.size()) return ft_status::kDeviceNotFound;
    const std::optional<std::string> serial = SysfsUsbSerial(m_state->listed[index].sysfsFolder);
    if (!serial) return ft_status::kOtherError;
    // As the chip-id library hands it out: whole with its zero, or refused when the buffer cannot
    // hold both. Cut short, it could be another converter's serial number.
    if (serial->size() >= size) return ft_status::kInvalidParameter;
    std::memcpy(buffer, serial->data(), serial->size());
    buffer[serial->size()] = '\0';
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::Open(std::int32_t index, FtHandle* handle) {
    if (handle == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_state->listed.size())
        return ft_status::kDeviceNotFound;
    const ListedConverter& listed = m_state->listed[static_cast<std::size_t>(index)];
    if (::access(listed.node.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        m_state->Explain(
            L"Pelvaro darf den Wandler " + Widen(listed.node) +
            L" nicht \u00F6ffnen. Die udev-Regel von Pelvaro gibt ihn der Gruppe plugdev und "
            L"dem angemeldeten Benutzer frei: Paket installieren, Benutzer in die Gruppe plugdev "
            L"aufnehmen, neu anmelden und den Wandler neu einstecken. Es wurde nichts "
            L"geschrieben.");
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
    if (ftdi_usb_open_dev(converter->ftdi.get(), listed.device.get()) < 0) {
        m_state->Explain(L"Der Wandler " + Widen(listed.node) +
                         L" lie\u00DF sich nicht \u00F6ffnen: " +
                         Widen(ftdi_get_error_string(converter->ftdi.get())) + L".");
        return ft_status::kDeviceNotOpened;
    }
    if (converter->ftdi->type != TYPE_R) {
        ftdi_usb_close(converter->ftdi.get());
        m_state->Explain(L"Der Wandler " + Widen(listed.node) +
                         L" ist kein FT232R; Pelvaro beschreibt nur dessen EEPROM.");
        return ft_status::kNotSupported;
    }
    *handle = converter.get();
    m_state->open.insert(converter.release());
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::Close(FtHandle handle) {
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    m_state->open.erase(converter);
    const std::unique_ptr<OpenConverter> owned(converter);
    // Closing gives the converter back to the kernel's serial driver.
    if (ftdi_usb_close(converter->ftdi.get()) < 0) return ft_status::kIoError;
    // The driver and udev make the terminal anew a moment later; the identification that follows
    // a read must find it there.
    if (!converter->port.IsEmpty()) {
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
    if (ftdi_read_chipid(converter->ftdi.get(), &id) < 0) return ft_status::kOtherError;
    *chipId = id;
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::GetPortName(FtHandle handle, PortName* port) {
    if (port == nullptr) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    *port = converter->port;
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::ReadEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    if (!HasStringBuffers(data)) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;
    Ft232rImage image{};
    if (const FtStatus status = m_state->ReadImage(*converter, image); status != FT_OK)
        return status;
    std::wstring problem;
    const std::optional<EepromRecord> record = DecodeFt232rImage(image, problem);
    if (!record) {
        m_state->Explain(
            L"Das EEPROM des Wandlers " + Widen(converter->node) + L" ist nicht lesbar: " +
            problem +
            (Ft232rChecksumHolds(image)
                 ? std::wstring()
                 : std::wstring(L" Sein Inhalt ist besch\u00E4digt, wie ein abgebrochenes "
                                L"Schreiben ihn hinterl\u00E4sst. Hat Pelvaro ihn zuletzt "
                                L"beschrieben, schreibt \"pelvaro-cli wiederherstellen --serial "
                                L"<Seriennummer davor>\" (oder mit \"--eintrag KENNUNG\") die "
                                L"Werte davor aus dem Protokoll zur\u00FCck.")));
        return ft_status::kEepromReadFailed;
    }
    CopyFtScalarFields(record->fields, *data);
    PutString(record->manufacturer, data->Manufacturer, FtProgramStrings::kManufacturerSize);
    PutString(record->manufacturerId, data->ManufacturerId, FtProgramStrings::kManufacturerIdSize);
    PutString(record->description, data->Description, FtProgramStrings::kDescriptionSize);
    PutString(record->serialNumber, data->SerialNumber, FtProgramStrings::kSerialNumberSize);
    return FT_OK;
}

FtStatus CLibFtdiConverterLibrary::ProgramEeprom(FtHandle handle, FT_PROGRAM_DATA* data) {
    if (!HasStringBuffers(data)) return ft_status::kInvalidParameter;
    std::lock_guard lock(m_state->mutex);
    OpenConverter* converter = m_state->Find(handle);
    if (converter == nullptr) return ft_status::kInvalidHandle;

    EepromRecord target;
    target.manufacturer = TakeString(data->Manufacturer, FtProgramStrings::kManufacturerSize);
    target.manufacturerId = TakeString(data->ManufacturerId, FtProgramStrings::kManufacturerIdSize);
    target.description = TakeString(data->Description, FtProgramStrings::kDescriptionSize);
    target.serialNumber = TakeString(data->SerialNumber, FtProgramStrings::kSerialNumberSize);
    CopyFtScalarFields(*data, target.fields);

    // The image as the chip holds it now is what the write starts from and is held to.
    Ft232rImage read{};
    if (const FtStatus status = m_state->ReadImage(*converter, read); status != FT_OK)
        return status;
    std::wstring problem;
    // A wrong checksum is what a write cut short leaves: the whole record is written over it.
    // Strings out of place in an image whose checksum holds are someone else's layout.
    const bool damaged = !Ft232rChecksumHolds(read);
    if (!damaged && !DecodeFt232rImage(read, problem)) {
        m_state->Explain(L"Das EEPROM des Wandlers " + Widen(converter->node) +
                         L" ist nicht lesbar, es wurde nichts geschrieben: " + problem);
        return ft_status::kEepromReadFailed;
    }
    const std::optional<Ft232rImage> written = damaged
                                                   ? PatchDamagedFt232rImage(read, target, problem)
                                                   : PatchFt232rImage(read, target, problem);
    if (!written) {
        m_state->Explain(L"Nichts geschrieben auf " + Widen(converter->node) + L": " + problem);
        return ft_status::kInvalidArgs;
    }
    const std::vector<std::size_t> outside = BytesChangedOutsideNamedFields(read, *written);
    if (!outside.empty()) {
        m_state->Explain(L"Nichts geschrieben auf " + Widen(converter->node) +
                         L": das neue EEPROM-Abbild \u00E4nderte Bytes au\u00DFerhalb der "
                         L"gesetzten Felder (" +
                         ByteOffsetsText(outside) + L").");
        return ft_status::kOtherError;
    }

    // libftdi programs only an image it has built for the connected chip: it builds one from
    // what it read, and ours then takes that image's place. A damaged image fails libftdi's
    // decoding on its checksum, so it decodes ours instead.
    ftdi_context* ftdi = converter->ftdi.get();
    if ((damaged &&
         ftdi_set_eeprom_buf(ftdi, written->data(), static_cast<int>(written->size())) < 0) ||
        ftdi_eeprom_decode(ftdi, 0) < 0 || ftdi_eeprom_build(ftdi) < 0 ||
        ftdi_set_eeprom_buf(ftdi, written->data(), static_cast<int>(written->size())) < 0) {
        m_state->Explain(L"Nichts geschrieben auf " + Widen(converter->node) +
                         L": libftdi nahm das EEPROM-Abbild nicht an (" +
                         Widen(ftdi_get_error_string(ftdi)) + L").");
        return ft_status::kEepromWriteFailed;
    }
    if (ftdi_write_eeprom(ftdi) < 0) {
        m_state->Explain(L"Das Schreiben des EEPROMs von " + Widen(converter->node) +
                         L" schlug fehl: " + Widen(ftdi_get_error_string(ftdi)) + L".");
        return ft_status::kEepromWriteFailed;
    }
    return FT_OK;
}

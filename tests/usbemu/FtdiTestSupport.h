#pragma once
// What the tests against the emulated bus share: owners for libftdi's objects, the converters'
// strings as libftdi lists them, and bench converters ready to plug in.
#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "BenchConverters.h"
#include "ConverterState.h"
#include "EmulatedFt232r.h"

struct FtdiFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using FtdiOwner = std::unique_ptr<ftdi_context, FtdiFree>;

// Each context starts a libusb of its own, which lists what the bus holds at that moment.
inline FtdiOwner NewFtdi() {
    return FtdiOwner(ftdi_new());
}

// The converters ftdi_usb_find_all finds (0403:6001), held until destroyed.
class FoundConverters {
public:
    explicit FoundConverters(ftdi_context* ftdi)
        : m_count(ftdi_usb_find_all(ftdi, &m_list, 0x0403, 0x6001)) {}
    ~FoundConverters() { ftdi_list_free(&m_list); }
    FoundConverters(const FoundConverters&) = delete;
    FoundConverters& operator=(const FoundConverters&) = delete;

    int Count() const { return m_count; }
    std::vector<libusb_device*> Devices() const {
        std::vector<libusb_device*> devices;
        for (ftdi_device_list* entry = m_list; entry != nullptr; entry = entry->next)
            devices.push_back(entry->dev);
        return devices;
    }

private:
    ftdi_device_list* m_list = nullptr;
    int m_count;
};

struct ListedStrings {
    std::string manufacturer;
    std::string description;
    std::string serial;

    bool operator==(const ListedStrings&) const = default;
    bool operator<(const ListedStrings& other) const { return serial < other.serial; }
};

inline void PrintTo(const ListedStrings& strings, std::ostream* out) {
    *out << '"' << strings.manufacturer << "\" \"" << strings.description << "\" \""
         << strings.serial << '"';
}

// The strings as ftdi_usb_get_strings reads them from the device; "<failed N>" on failure.
inline ListedStrings StringsOf(ftdi_context* ftdi, libusb_device* device) {
    char manufacturer[128] = {};
    char description[128] = {};
    char serial[128] = {};
    const int result = ftdi_usb_get_strings(ftdi, device, manufacturer, sizeof manufacturer,
                                            description, sizeof description, serial, sizeof serial);
    if (result != 0) return {"<failed " + std::to_string(result) + ">", {}, {}};
    return {manufacturer, description, serial};
}

// A factory FT232R with these strings and no terminal.
inline ConverterState BenchFt232r(std::string serial, std::string description = "FT232R USB UART",
                                  std::string manufacturer = "FTDI") {
    ConverterState state;
    state.serialNumber = std::move(serial);
    state.description = std::move(description);
    state.manufacturer = std::move(manufacturer);
    return state;
}

inline EmulatedFt232r Pluggable(const ConverterState& state) {
    return EmulatedConverterOf(state, {});
}

// Polls `condition` until it holds (true) or a generous deadline passes (false).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// usbemu_probe: a small libftdi program the runner's tests run under pelvaro-usbemu.
//   usbemu_probe list                      one line "manufacturer|description|serial" per converter
//   usbemu_probe wait-counts N...          waits until libftdi lists N converters, for each N in
//                                          turn, printing "count N" as it gets there
//   usbemu_probe write-max-power SERIAL MA writes the converter's EEPROM anew with that power
//   usbemu_probe send PATH TEXT            writes TEXT to the terminal PATH
#include <fcntl.h>
#include <ftdi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

struct FtdiFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using FtdiOwner = std::unique_ptr<ftdi_context, FtdiFree>;

int CountConverters(ftdi_context* ftdi) {
    ftdi_device_list* list = nullptr;
    const int count = ftdi_usb_find_all(ftdi, &list, 0x0403, 0x6001);
    ftdi_list_free(&list);
    return count;
}

int List() {
    const FtdiOwner ftdi(ftdi_new());
    ftdi_device_list* list = nullptr;
    if (ftdi == nullptr || ftdi_usb_find_all(ftdi.get(), &list, 0x0403, 0x6001) < 0) return 1;
    for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
        char manufacturer[128] = {};
        char description[128] = {};
        char serial[128] = {};
        // libftdi 1.5 fails as a whole for a converter that reports no serial number.
        if (ftdi_usb_get_strings(ftdi.get(), entry->dev, manufacturer, sizeof manufacturer,
                                 description, sizeof description, serial, sizeof serial) != 0)
            ftdi_usb_get_strings(ftdi.get(), entry->dev, manufacturer, sizeof manufacturer,
                                 description, sizeof description, nullptr, 0);
        std::printf("%s|%s|%s\n", manufacturer, description, serial);
    }
    ftdi_list_free(&list);
    return 0;
}

int WaitForCounts(int argc, char** argv) {
    const FtdiOwner ftdi(ftdi_new());
    if (ftdi == nullptr) return 1;
    for (int i = 2; i < argc; ++i) {
        const int wanted = std::atoi(argv[i]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CountConverters(ftdi.get()) != wanted) {
            if (std::chrono::steady_clock::now() > deadline) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("count %d\n", wanted);
        std::fflush(stdout);
    }
    return 0;
}

int WriteMaxPower(const char* serial, int milliamperes) {
    const FtdiOwner ftdi(ftdi_new());
    if (ftdi == nullptr || ftdi_usb_open_desc(ftdi.get(), 0x0403, 0x6001, nullptr, serial) != 0)
        return 1;
    const bool written = ftdi_read_eeprom(ftdi.get()) == 0 &&
                         ftdi_eeprom_decode(ftdi.get(), 0) == 0 &&
                         ftdi_set_eeprom_value(ftdi.get(), MAX_POWER, milliamperes) == 0 &&
                         ftdi_eeprom_build(ftdi.get()) >= 0 && ftdi_write_eeprom(ftdi.get()) == 0;
    ftdi_usb_close(ftdi.get());
    return written ? 0 : 1;
}

int Send(const char* path, const std::string& text) {
    const int terminal = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return 1;
    const bool sent =
        write(terminal, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(terminal);
    return sent ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) return List();
    if (command == "wait-counts" && argc > 2) return WaitForCounts(argc, argv);
    if (command == "write-max-power" && argc == 4)
        return WriteMaxPower(argv[2], std::atoi(argv[3]));
    if (command == "send" && argc == 4) return Send(argv[2], argv[3]);
    std::fputs(
        "usage: usbemu_probe list | wait-counts N... | write-max-power SERIAL MA | "
        "send PATH TEXT\n",
        stderr);
    return 2;
}

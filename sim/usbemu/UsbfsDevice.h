#pragma once
// One emulated converter's usbfs node (/dev/bus/usb/BBB/DDD): the ioctls libusb sends through
// umockdev's preload, answered as the kernel would, with control transfers going to the chip.
// umockdev calls it on its worker thread; every call takes the bus's lock.
#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "BusLink.h"
#include "Ft232rChip.h"
#include "GlibOwners.h"
#include "SerialDriverBinding.h"

class UsbfsDevice : public std::enable_shared_from_this<UsbfsDevice> {
public:
    // `binding` must stay valid while the bus is open.
    static std::shared_ptr<UsbfsDevice> Create(std::shared_ptr<BusLink> link,
                                               const EmulatedFt232r& converter,
                                               SerialDriverBinding& binding,
                                               std::uint8_t deviceNumber);
    ~UsbfsDevice();
    UsbfsDevice(const UsbfsDevice&) = delete;
    UsbfsDevice& operator=(const UsbfsDevice&) = delete;

    // The handler to attach to the device node.
    UMockdevIoctlBase* Handler() const { return m_handler.get(); }

    // The caller holds the bus's lock for these.
    void Unplug() { m_plugged = false; }
    const Ft232rChip& Chip() const { return m_chip; }

private:
    struct IoctlResult {
        long value = 0;
        int error = 0;
    };
    // One open descriptor of the node: what it claimed and its finished URBs, as the kernel
    // keeps them per open file.
    struct Session {
        std::deque<GObjectOwner<UMockdevIoctlData>> finishedUrbs;
    };

    UsbfsDevice(std::shared_ptr<BusLink> link, const EmulatedFt232r& converter,
                SerialDriverBinding& binding, std::uint8_t deviceNumber);
    void Connect();

    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client,
                            gpointer weakSelf);
    static void OnClientConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client,
                                  gpointer weakSelf);
    static void OnClientGone(gpointer data, GObject* client);

    IoctlResult Handle(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg);
    IoctlResult Claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    IoctlResult Release(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    IoctlResult GetDriver(UMockdevIoctlData* arg) const;
    IoctlResult DriverControl(UMockdevIoctlData* arg);
    IoctlResult DisconnectAndClaim(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    IoctlResult SynchronousControl(UMockdevIoctlData* arg);
    IoctlResult Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    IoctlResult Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    IoctlResult ConnectionInfo(UMockdevIoctlData* arg) const;
    bool RunControlUrb(UMockdevIoctlData* urb, std::size_t bufferLength);
    bool RunBulkUrb(UMockdevIoctlData* urb, std::size_t bufferLength);
    void ForgetSession(UMockdevIoctlClient* client);

    std::shared_ptr<BusLink> m_link;
    Ft232rChip m_chip;
    SerialDriverBinding& m_binding;
    std::uint8_t m_deviceNumber;
    bool m_releaseFails;
    GObjectOwner<UMockdevIoctlBase> m_handler;
    bool m_plugged = true;
    // The descriptor that claimed interface 0 through usbfs, if one did.
    UMockdevIoctlClient* m_claimedBy = nullptr;
    std::map<UMockdevIoctlClient*, Session> m_sessions;
};

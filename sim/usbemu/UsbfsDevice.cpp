/*
 * Answers the usbfs ioctls of one emulated converter in the kernel's place. Connect hooks
 * umockdev's signals: a new client gets a session, each ioctl goes through OnIoctl to Handle and
 * on to the method for its request, and a closed client loses its session and claim. These methods
 * let interface 0 have one holder at a time, either the client in m_claimedBy or the serial driver
 * behind m_binding. That state is used under the link's lock, and results travel as a pair of
 * return value and errno.
 */
#include "UsbfsDevice.h"

#include <sys/ioctl.h>
// ioctl.h first: the usbfs header builds its request codes with its macros.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "IoctlMemory.h"

namespace {

using namespace ioctl_memory;

// The kernel's speed code for a full-speed device (USBDEVFS_GET_SPEED).
constexpr long kFullSpeed = 2;
constexpr std::string_view kUsbfsDriver = "usbfs";
constexpr std::string_view kSerialDriver = "ftdi_sio";

// A driver name from the caller's fixed-size field, which need not end in a zero.
std::string_view DriverName(const char (&field)[USBDEVFS_MAXDRIVERNAME + 1]) {
    // strnlen stops at the field's size, so a name that fills it completely is not read past its
    // end.
    return {field, strnlen(field, sizeof field)};
}

// What the notice of a client's end carries. The device is held weakly, so an open client does not
// keep it alive; the client is only an address to look up, as its object is being destroyed by
// then.
struct GoneToken {
    std::weak_ptr<UsbfsDevice> device;
    UMockdevIoctlClient* client;
};

// GLib calls this when a signal connection goes away. Each connection owns its own heap-allocated
// weak_ptr, so each is deleted once.
void DeleteWeakDevice(gpointer data, GClosure*) {
    delete static_cast<std::weak_ptr<UsbfsDevice>*>(data);
}

}  // namespace

std::shared_ptr<UsbfsDevice> UsbfsDevice::Create(std::shared_ptr<BusLink> link,
                                                 const EmulatedFt232r& converter,
                                                 SerialDriverBinding& binding,
                                                 std::uint8_t deviceNumber) {
    std::shared_ptr<UsbfsDevice> device(
        new UsbfsDevice(std::move(link), converter, binding, deviceNumber));
    // Connect needs weak_from_this, which is empty until a shared_ptr owns the object, so it
    // cannot run in the constructor.
    device->Connect();
    return device;
}

UsbfsDevice::UsbfsDevice(std::shared_ptr<BusLink> link, const EmulatedFt232r& converter,
                         SerialDriverBinding& binding, std::uint8_t deviceNumber)
    : m_link(std::move(link)),
      m_chip(converter),
      m_binding(binding),
      m_deviceNumber(deviceNumber),
      m_releaseFails(converter.releaseFails),
      m_handler(umockdev_ioctl_base_new()) {}

UsbfsDevice::~UsbfsDevice() = default;

void UsbfsDevice::Connect() {
    // The handler may outlive this object while a client still holds it; its signals then find
    // the device gone.
    g_signal_connect_data(m_handler.get(), "handle-ioctl", G_CALLBACK(OnIoctl),
                          new std::weak_ptr<UsbfsDevice>(weak_from_this()), DeleteWeakDevice,
                          GConnectFlags{});
    g_signal_connect_data(m_handler.get(), "client-connected", G_CALLBACK(OnClientConnected),
                          new std::weak_ptr<UsbfsDevice>(weak_from_this()), DeleteWeakDevice,
                          GConnectFlags{});
}

gboolean UsbfsDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer weakSelf) {
    // This answer stands when the device is gone or the link is no longer open.
    IoctlResult result{-1, ENODEV};
    if (const std::shared_ptr<UsbfsDevice> self =
            static_cast<std::weak_ptr<UsbfsDevice>*>(weakSelf)->lock()) {
        // Taken after self, so it is released first: the device, and the link holding the mutex,
        // outlive the lock.
        const std::lock_guard<std::mutex> lock(self->m_link->lock);
        // Nothing may be thrown back into umockdev's C code: a failure is the ioctl's EIO.
        try {
            if (self->m_link->open)
                result = self->Handle(client, umockdev_ioctl_client_get_request(client),
                                      umockdev_ioctl_client_get_arg(client));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "emulated USB device: %s\n", failure.what());
            result = {-1, EIO};
        }
    }
    // Completing outside the lock: umockdev may go on to the client's next request from here.
    umockdev_ioctl_client_complete(client, result.value, result.error);
    // TRUE stops umockdev from handling the ioctl itself.
    return TRUE;
}

void UsbfsDevice::OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer weakSelf) {
    const std::shared_ptr<UsbfsDevice> self =
        static_cast<std::weak_ptr<UsbfsDevice>*>(weakSelf)->lock();
    if (!self) return;
    {
        const std::lock_guard<std::mutex> lock(self->m_link->lock);
        // A client that is already known keeps its session.
        self->m_sessions.try_emplace(client);
    }
    // The client object goes when its descriptor is closed; what it held goes with it.
    g_object_weak_ref(G_OBJECT(client), OnClientGone, new GoneToken{self, client});
}

void UsbfsDevice::OnClientGone(gpointer data, GObject*) {
    // Owns the token from here on, so it is freed on the early return too.
    const std::unique_ptr<GoneToken> token(static_cast<GoneToken*>(data));
    const std::shared_ptr<UsbfsDevice> self = token->device.lock();
    if (!self) return;
    const std::lock_guard<std::mutex> lock(self->m_link->lock);
    self->ForgetSession(token->client);
}

void UsbfsDevice::ForgetSession(UMockdevIoctlClient* client) {
    // Without this, a program that ends without releasing would leave the interface busy for
    // everyone after it, and a new client at the same address would pass for the holder.
    if (m_claimedBy == client) m_claimedBy = nullptr;
    m_sessions.erase(client);
}

// Runs with the link's lock held, taken in OnIoctl. Requests that touch the caller's memory
// resolve it first and answer EFAULT when that fails.
UsbfsDevice::IoctlResult UsbfsDevice::Handle(UMockdevIoctlClient* client, unsigned long request,
                                             UMockdevIoctlData* arg) {
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    // Unplugged: only what finished before can still be reaped.
    if (!m_plugged && !reap) return {-1, ENODEV};
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            DataOwner capabilities = Resolve(arg, 0, sizeof(std::uint32_t));
            if (!capabilities) return {-1, EFAULT};
            const std::uint32_t offered =
                USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            WriteAt(*capabilities, offered);
            return {0, 0};
        }
        case USBDEVFS_CLAIMINTERFACE:
            return Claim(client, arg);
        case USBDEVFS_RELEASEINTERFACE:
            return Release(client, arg);
        case USBDEVFS_GETDRIVER:
            return GetDriver(arg);
        case USBDEVFS_IOCTL:
            return DriverControl(arg);
        case USBDEVFS_DISCONNECT_CLAIM:
            return DisconnectAndClaim(client, arg);
        case USBDEVFS_CONTROL:
            return SynchronousControl(arg);
        case USBDEVFS_SUBMITURB:
            return Submit(client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            return Reap(client, arg);
        case USBDEVFS_DISCARDURB:
            // Every URB finishes as it is submitted, so there is never one left to discard.
            return {-1, EINVAL};
        case USBDEVFS_CONNECTINFO:
            return ConnectionInfo(arg);
        case USBDEVFS_GET_SPEED:
            // The speed is the ioctl's return value itself, not something written to the caller's
            // memory.
            return {kFullSpeed, 0};
        // Accepted without any effect on the emulated state, so callers that issue them as routine
        // setup carry on.
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_RESET:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            return {0, 0};
        default:
            return {-1, ENOTTY};
    }
}

UsbfsDevice::IoctlResult UsbfsDevice::Claim(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const DataOwner interface = Resolve(arg, 0, sizeof(unsigned));
    if (!interface) return {-1, EFAULT};
    // The converter has interface 0 only.
    if (ReadAt<unsigned>(*interface) != 0) return {-1, ENOENT};
    // Tested before the busy check, so claiming twice from the same client succeeds.
    if (m_claimedBy == client) return {0, 0};
    // A bound serial driver blocks the claim as another client does; the caller has to disconnect
    // it first or use DisconnectAndClaim.
    if (m_claimedBy != nullptr || m_binding.DriverBound()) return {-1, EBUSY};
    m_claimedBy = client;
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::Release(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const DataOwner interface = Resolve(arg, 0, sizeof(unsigned));
    if (!interface) return {-1, EFAULT};
    // Only the holder can release; another client's attempt changes nothing.
    if (ReadAt<unsigned>(*interface) != 0 || m_claimedBy != client) return {-1, EINVAL};
    m_claimedBy = nullptr;
    // The claim is already dropped at this point, so a converter set to fail reports EIO while the
    // interface is free again. The serial driver is not bound again here; that takes
    // USBDEVFS_CONNECT.
    if (m_releaseFails) return {-1, EIO};
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::GetDriver(UMockdevIoctlData* arg) const {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
    if (!request) return {-1, EFAULT};
    // Copied whole, so the interface number the caller put in goes back unchanged beside the name.
    usbdevfs_getdriver answer = ReadAt<usbdevfs_getdriver>(*request);
    std::string_view driver;
    if (m_claimedBy != nullptr)
        driver = kUsbfsDriver;
    else if (m_binding.DriverBound())
        driver = kSerialDriver;
    if (answer.interface != 0 || driver.empty()) return {-1, ENODATA};
    // Clearing the field first gives the name its closing zero, since the copy below brings none.
    std::memset(answer.driver, 0, sizeof answer.driver);
    std::memcpy(answer.driver, driver.data(), driver.size());
    WriteAt(*request, answer);
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::DriverControl(UMockdevIoctlData* arg) {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_ioctl));
    if (!request) return {-1, EFAULT};
    const auto command = ReadAt<usbdevfs_ioctl>(*request);
    if (command.ifno != 0) return {-1, EINVAL};
    // ioctl_code is a signed int. Going through unsigned keeps a code with the top bit set from
    // being sign-extended: 0x80000000 would otherwise become 0xFFFFFFFF80000000 where long has 64
    // bits, and match no request.
    const auto code = static_cast<unsigned long>(static_cast<unsigned>(command.ioctl_code));
    if (code == USBDEVFS_DISCONNECT) {
        // A claim counts as the usbfs driver's hold, so disconnecting drops it whichever client
        // has it. The serial driver is unbound only when there is no claim.
        if (m_claimedBy != nullptr) {
            m_claimedBy = nullptr;
        } else if (m_binding.DriverBound()) {
            m_binding.UnbindDriver();
        } else {
            return {-1, ENODATA};
        }
        return {0, 0};
    }
    if (code == USBDEVFS_CONNECT) {
        // Refusing here keeps the terminal from coming back while a client holds the interface.
        if (m_claimedBy != nullptr || m_binding.DriverBound()) return {-1, EBUSY};
        if (!m_binding.HasTerminal()) return {0, 0};  // no driver takes it
        m_binding.BindDriver();
        // 1 says that a driver took the interface, where the 0 above says that none did.
        return {1, 0};
    }
    return {-1, ENOTTY};
}

// Takes the interface from its present holder and claims it in one ioctl, under one hold of the
// lock, so no other client can get in between.
UsbfsDevice::IoctlResult UsbfsDevice::DisconnectAndClaim(UMockdevIoctlClient* client,
                                                         UMockdevIoctlData* arg) {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_disconnect_claim));
    if (!request) return {-1, EFAULT};
    const auto command = ReadAt<usbdevfs_disconnect_claim>(*request);
    if (command.interface != 0) return {-1, ENOENT};
    if (m_claimedBy == client) return {0, 0};
    // An empty name means that nobody holds the interface; the flags are then not looked at and
    // the claim goes through.
    const std::string_view current = m_claimedBy != nullptr    ? kUsbfsDriver
                                     : m_binding.DriverBound() ? kSerialDriver
                                                               : "";
    if (!current.empty()) {
        // With the except flag and the name "usbfs", a bound serial driver is pushed out, but
        // another client's claim gives EBUSY. With the if flag and "ftdi_sio", only the serial
        // driver gives way. With neither flag, any holder does.
        const std::string_view named = DriverName(command.driver);
        if ((command.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) != 0 && named != current)
            return {-1, EBUSY};
        if ((command.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) != 0 && named == current)
            return {-1, EBUSY};
        if (m_claimedBy != nullptr)
            m_claimedBy = nullptr;
        else
            m_binding.UnbindDriver();
    }
    m_claimedBy = client;
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::ConnectionInfo(UMockdevIoctlData* arg) const {
    const DataOwner info = Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
    if (!info) return {-1, EFAULT};
    usbdevfs_connectinfo answer{};
    answer.devnum = m_deviceNumber;
    // Nonzero would mean a low-speed device; this one is full speed, as GET_SPEED also reports.
    answer.slow = 0;
    WriteAt(*info, answer);
    return {0, 0};
}

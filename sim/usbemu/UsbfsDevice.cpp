#include "UsbfsDevice.h"

#include <sys/ioctl.h>
// ioctl.h first: the usbfs header builds its request codes with its macros.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

// Larger data stages than this are refused, as no request of the chip needs them.
constexpr std::size_t kLargestTransfer = 16 * 1024;
// The kernel's speed code for a full-speed device (USBDEVFS_GET_SPEED).
constexpr long kFullSpeed = 2;
constexpr std::uint8_t kBulkIn = 0x81;
constexpr std::uint8_t kBulkOut = 0x02;
constexpr std::string_view kUsbfsDriver = "usbfs";
constexpr std::string_view kSerialDriver = "ftdi_sio";

using DataOwner = GObjectOwner<UMockdevIoctlData>;

// The caller's memory behind a pointer in `data` at `offset`, copied here; umockdev writes it
// back when the ioctl completes if it was changed. Empty when it cannot be read.
DataOwner Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t size) {
    GError* error = nullptr;
    DataOwner resolved(umockdev_ioctl_data_resolve(data, offset, size, &error));
    const GErrorOwner errorOwner(error);
    if (!resolved || resolved->data_len < 0 || static_cast<std::size_t>(resolved->data_len) < size)
        return {};
    return resolved;
}

template <typename T>
T ReadAt(const UMockdevIoctlData& data, std::size_t offset = 0) {
    T value;
    std::memcpy(&value, data.data + offset, sizeof value);
    return value;
}

template <typename T>
void WriteAt(UMockdevIoctlData& data, const T& value, std::size_t offset = 0) {
    std::memcpy(data.data + offset, &value, sizeof value);
}

// A driver name from the caller's fixed-size field, which need not end in a zero.
std::string_view DriverName(const char (&field)[USBDEVFS_MAXDRIVERNAME + 1]) {
    return {field, strnlen(field, sizeof field)};
}

void WriteUrbOutcome(UMockdevIoctlData& urb, int status, int actualLength) {
    WriteAt(urb, status, offsetof(usbdevfs_urb, status));
    WriteAt(urb, actualLength, offsetof(usbdevfs_urb, actual_length));
}

struct GoneToken {
    std::weak_ptr<UsbfsDevice> device;
    UMockdevIoctlClient* client;
};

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
    IoctlResult result{-1, ENODEV};
    if (const std::shared_ptr<UsbfsDevice> self =
            static_cast<std::weak_ptr<UsbfsDevice>*>(weakSelf)->lock()) {
        const std::lock_guard<std::mutex> lock(self->m_link->lock);
        if (self->m_link->open)
            result = self->Handle(client, umockdev_ioctl_client_get_request(client),
                                  umockdev_ioctl_client_get_arg(client));
    }
    // Completing outside the lock: umockdev may go on to the client's next request from here.
    umockdev_ioctl_client_complete(client, result.value, result.error);
    return TRUE;
}

void UsbfsDevice::OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer weakSelf) {
    const std::shared_ptr<UsbfsDevice> self =
        static_cast<std::weak_ptr<UsbfsDevice>*>(weakSelf)->lock();
    if (!self) return;
    {
        const std::lock_guard<std::mutex> lock(self->m_link->lock);
        self->m_sessions.try_emplace(client);
    }
    // The client object goes when its descriptor is closed; what it held goes with it.
    g_object_weak_ref(G_OBJECT(client), OnClientGone, new GoneToken{self, client});
}

void UsbfsDevice::OnClientGone(gpointer data, GObject*) {
    const std::unique_ptr<GoneToken> token(static_cast<GoneToken*>(data));
    const std::shared_ptr<UsbfsDevice> self = token->device.lock();
    if (!self) return;
    const std::lock_guard<std::mutex> lock(self->m_link->lock);
    self->ForgetSession(token->client);
}

void UsbfsDevice::ForgetSession(UMockdevIoctlClient* client) {
    if (m_claimedBy == client) m_claimedBy = nullptr;
    m_sessions.erase(client);
}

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
            return {kFullSpeed, 0};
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
    if (ReadAt<unsigned>(*interface) != 0) return {-1, ENOENT};
    if (m_claimedBy == client) return {0, 0};
    if (m_claimedBy != nullptr || m_binding.DriverBound()) return {-1, EBUSY};
    m_claimedBy = client;
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::Release(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    const DataOwner interface = Resolve(arg, 0, sizeof(unsigned));
    if (!interface) return {-1, EFAULT};
    if (ReadAt<unsigned>(*interface) != 0 || m_claimedBy != client) return {-1, EINVAL};
    m_claimedBy = nullptr;
    if (m_releaseFails) return {-1, EIO};
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::GetDriver(UMockdevIoctlData* arg) const {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_getdriver));
    if (!request) return {-1, EFAULT};
    usbdevfs_getdriver answer = ReadAt<usbdevfs_getdriver>(*request);
    std::string_view driver;
    if (m_claimedBy != nullptr)
        driver = kUsbfsDriver;
    else if (m_binding.DriverBound())
        driver = kSerialDriver;
    if (answer.interface != 0 || driver.empty()) return {-1, ENODATA};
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
    const auto code = static_cast<unsigned long>(static_cast<unsigned>(command.ioctl_code));
    if (code == USBDEVFS_DISCONNECT) {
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
        if (m_claimedBy != nullptr || m_binding.DriverBound()) return {-1, EBUSY};
        if (!m_binding.HasTerminal()) return {0, 0};  // no driver takes it
        m_binding.BindDriver();
        return {1, 0};
    }
    return {-1, ENOTTY};
}

UsbfsDevice::IoctlResult UsbfsDevice::DisconnectAndClaim(UMockdevIoctlClient* client,
                                                         UMockdevIoctlData* arg) {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_disconnect_claim));
    if (!request) return {-1, EFAULT};
    const auto command = ReadAt<usbdevfs_disconnect_claim>(*request);
    if (command.interface != 0) return {-1, ENOENT};
    if (m_claimedBy == client) return {0, 0};
    const std::string_view current = m_claimedBy != nullptr    ? kUsbfsDriver
                                     : m_binding.DriverBound() ? kSerialDriver
                                                               : "";
    if (!current.empty()) {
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

UsbfsDevice::IoctlResult UsbfsDevice::SynchronousControl(UMockdevIoctlData* arg) {
    const DataOwner request = Resolve(arg, 0, sizeof(usbdevfs_ctrltransfer));
    if (!request) return {-1, EFAULT};
    const auto transfer = ReadAt<usbdevfs_ctrltransfer>(*request);
    if (transfer.wLength > kLargestTransfer) return {-1, EINVAL};
    const ControlSetup setup{transfer.bRequestType, transfer.bRequest, transfer.wValue,
                             transfer.wIndex, transfer.wLength};
    const ControlAnswer answer = m_chip.Answer(setup);
    if (answer.stalled) return {-1, EPIPE};
    if (!setup.ToHost() || setup.length == 0) return {setup.length, 0};
    const DataOwner data =
        Resolve(request.get(), offsetof(usbdevfs_ctrltransfer, data), setup.length);
    if (!data) return {-1, EFAULT};
    const std::size_t count = std::min<std::size_t>(answer.data.size(), setup.length);
    std::copy_n(answer.data.begin(), count, data->data);
    return {static_cast<long>(count), 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    DataOwner urb = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (!urb) return {-1, EFAULT};
    const auto fields = ReadAt<usbdevfs_urb>(*urb);
    if (fields.buffer_length < 0 ||
        static_cast<std::size_t>(fields.buffer_length) > kLargestTransfer)
        return {-1, EINVAL};
    const auto length = static_cast<std::size_t>(fields.buffer_length);
    bool accepted = false;
    if (fields.type == USBDEVFS_URB_TYPE_CONTROL)
        accepted = RunControlUrb(urb.get(), length);
    else if (fields.type == USBDEVFS_URB_TYPE_BULK)
        accepted = RunBulkUrb(urb.get(), length);
    if (!accepted) return {-1, EINVAL};
    m_sessions[client].finishedUrbs.push_back(std::move(urb));
    return {0, 0};
}

bool UsbfsDevice::RunControlUrb(UMockdevIoctlData* urb, std::size_t bufferLength) {
    if (bufferLength < kSetupPacketSize) return false;
    const DataOwner buffer = Resolve(urb, offsetof(usbdevfs_urb, buffer), bufferLength);
    if (!buffer) return false;
    const ControlSetup setup = ControlSetupOf(
        std::span<const std::uint8_t, kSetupPacketSize>(buffer->data, kSetupPacketSize));
    if (kSetupPacketSize + setup.length > bufferLength) return false;
    const ControlAnswer answer = m_chip.Answer(setup);
    if (answer.stalled) {
        WriteUrbOutcome(*urb, -EPIPE, 0);
    } else if (setup.ToHost()) {
        const std::size_t count = std::min<std::size_t>(answer.data.size(), setup.length);
        std::copy_n(answer.data.begin(), count, buffer->data + kSetupPacketSize);
        WriteUrbOutcome(*urb, 0, static_cast<int>(count));
    } else {
        WriteUrbOutcome(*urb, 0, setup.length);
    }
    return true;
}

bool UsbfsDevice::RunBulkUrb(UMockdevIoctlData* urb, std::size_t bufferLength) {
    const auto endpoint = ReadAt<unsigned char>(*urb, offsetof(usbdevfs_urb, endpoint));
    if (endpoint == kBulkOut) {
        // What the program sends leaves on the serial line, which nobody listens to here.
        WriteUrbOutcome(*urb, 0, static_cast<int>(bufferLength));
        return true;
    }
    if (endpoint != kBulkIn) return false;
    // Every packet starts with the two modem status bytes; no data has arrived.
    const std::uint8_t status[] = {0x01, 0x60};
    const std::size_t count = std::min(bufferLength, sizeof status);
    if (count > 0) {
        const DataOwner buffer = Resolve(urb, offsetof(usbdevfs_urb, buffer), bufferLength);
        if (!buffer) return false;
        std::copy_n(status, count, buffer->data);
    }
    WriteUrbOutcome(*urb, 0, static_cast<int>(count));
    return true;
}

UsbfsDevice::IoctlResult UsbfsDevice::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    std::deque<DataOwner>& finished = m_sessions[client].finishedUrbs;
    if (finished.empty()) return {-1, m_plugged ? EAGAIN : ENODEV};
    const DataOwner target = Resolve(arg, 0, sizeof(void*));
    if (!target) return {-1, EFAULT};
    // The caller's pointer is set to its own URB, which umockdev writes back with its outcome.
    if (!umockdev_ioctl_data_set_ptr(target.get(), 0, finished.front().get())) return {-1, EFAULT};
    finished.pop_front();
    return {0, 0};
}

UsbfsDevice::IoctlResult UsbfsDevice::ConnectionInfo(UMockdevIoctlData* arg) const {
    const DataOwner info = Resolve(arg, 0, sizeof(usbdevfs_connectinfo));
    if (!info) return {-1, EFAULT};
    usbdevfs_connectinfo answer{};
    answer.devnum = m_deviceNumber;
    answer.slow = 0;
    WriteAt(*info, answer);
    return {0, 0};
}

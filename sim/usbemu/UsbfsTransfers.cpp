// The transfers of UsbfsDevice: synchronous control transfers, and URBs submitted and reaped.
// Every URB finishes as it is submitted; reaping hands it back with its outcome.
#include "UsbfsDevice.h"

#include <sys/ioctl.h>
// ioctl.h first: the usbfs header builds its request codes with its macros.
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "IoctlMemory.h"

namespace {

using namespace ioctl_memory;

// Larger data stages than this are refused, as no request of the chip needs them.
constexpr std::size_t kLargestTransfer = 16 * 1024;
constexpr std::uint8_t kBulkIn = 0x81;
constexpr std::uint8_t kBulkOut = 0x02;

void WriteUrbOutcome(UMockdevIoctlData& urb, int status, int actualLength) {
    WriteAt(urb, status, offsetof(usbdevfs_urb, status));
    WriteAt(urb, actualLength, offsetof(usbdevfs_urb, actual_length));
}

}  // namespace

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

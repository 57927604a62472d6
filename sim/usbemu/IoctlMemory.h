#pragma once
// The caller's memory an ioctl points at, as umockdev hands it over: resolved into a copy here,
// read and written by value, and written back by umockdev when the ioctl completes.
#include <umockdev.h>

#include <cstddef>
#include <cstring>

#include "GlibOwners.h"

namespace ioctl_memory {

using DataOwner = GObjectOwner<UMockdevIoctlData>;

// The caller's memory behind a pointer in `data` at `offset`, copied here; umockdev writes it
// back when the ioctl completes if it was changed. Empty when it cannot be read.
inline DataOwner Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t size) {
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

}  // namespace ioctl_memory

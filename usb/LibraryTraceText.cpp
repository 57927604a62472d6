#include "LibraryTraceText.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "FtStatusCodes.h"
#include "TraceText.h"

std::string StatusText(FtStatus status) {
    return "status=" + (status == FT_OK ? std::string("0") : FtStatusText(status));
}

std::string ChipIdTraceText(std::uint32_t chipId) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(chipId));
    return text;
}

std::string PortText(const PortName& port) {
    return port.IsEmpty() ? std::string("none") : QuotedText(port.Text());
}

std::string BufferText(const char* buffer, std::size_t size) {
    if (buffer == nullptr) return "null";
    const void* zero = std::memchr(buffer, 0, size);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : size;
    return QuotedText(std::string_view(buffer, length));
}

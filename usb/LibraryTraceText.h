#pragma once
// How the converter library's calls look in the support trace, shared by the trace of our
// interface (TracingConverterLibrary) and the Windows trace of the vendor's calls.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ConverterLibrary.h"

// "status=0"; a failure is named, so a support trace says why without a table at hand.
std::string StatusText(FtStatus status);
// "0x1a2b3c4d"
std::string ChipIdTraceText(std::uint32_t chipId);
// A port's name in quotes; a converter without one shows "none".
std::string PortText(const PortName& port);
// A string buffer of the library's, read only as far as it is the caller's: up to its zero, never
// past `size`; "null" for none.
std::string BufferText(const char* buffer, std::size_t size);

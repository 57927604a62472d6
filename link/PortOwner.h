#pragma once
// The window that owns a serial link and is told which COM port the search tries.
#include <cstdint>

// Private window message: first parameter the COM port number being tried, second 0.
inline constexpr std::uint32_t WM_PORT_TRY = 0x8002;

class IPortOwner {
public:
    virtual ~IPortOwner() = default;
    // Posts WM_PORT_TRY to the owner's window; never waits for the owner.
    virtual void PostPortTry(std::uint32_t portNumber) = 0;
};

#pragma once
// Whoever owns a serial link and is told which COM port its search tries. In the program that
// is the CDeviceIdentifier holding the link, which hands each notice to the callback its
// factory was given (the dialog's posts WM_PORT_TRY to its window); the link calls it from the
// searching thread.
#include <cstdint>

// Private window message: first parameter the COM port number being tried, second 0.
inline constexpr std::uint32_t WM_PORT_TRY = 0x8002;

class IPortOwner {
public:
    virtual ~IPortOwner() = default;
    // Called before each port the search tries; must return at once, never waiting for another
    // thread (the dialog's callback posts, it does not send).
    virtual void PostPortTry(std::uint32_t portNumber) = 0;
};

#pragma once
// The serial driver's hold on a converter's interface, as usbfs detaches and reattaches it:
// bound, the converter has its terminal; unbound, the terminal is gone.
class SerialDriverBinding {
public:
    virtual ~SerialDriverBinding() = default;

    // Whether there is a terminal to bind at all (a converter plugged in without one has none).
    virtual bool HasTerminal() const = 0;
    virtual bool DriverBound() const = 0;
    virtual void BindDriver() = 0;
    virtual void UnbindDriver() = 0;
};

#pragma once
// A bench converter as the emulated bus plugs it in: its EEPROM image and chip ID, the bench's
// failing operations as the USB requests that fail, and its COM port as a terminal.
#include <string>

#include "ConverterState.h"
#include "EmulatedFt232r.h"

// `linkDir`: where the device simulator links COMn (DIR/comN); the converter's /dev/ttyUSB<n>
// leads there. Empty: a pseudo-terminal of the bus's own.
//
//   open    the reset request (0x00) stalls, so opening fails
//   read    EEPROM reads (0x90) stall
//   program EEPROM writes and erases (0x91, 0x92) stall
//   close   releasing the interface fails
//   comPort no terminal: the serial driver is not bound
//   programKeeps "all": writes are acknowledged but kept out (a list of single fields has no
//   equivalent on the USB side and is not emulated)
EmulatedFt232r EmulatedConverterOf(const ConverterState& converter, const std::string& linkDir);

#pragma once
// What the emulated devices share with their bus: one lock for every device and the testbed,
// and whether the bus still stands. umockdev may call a device after the bus is gone (a client
// that closes late); such a call finds the bus closed and changes nothing.
#include <mutex>

struct BusLink {
    std::mutex lock;
    bool open = true;  // guarded by lock
};

#pragma once
// The ioctls on a converter's terminal node, run on the real terminal it leads to. Under
// umockdev's preload an opened node of the testbed counts as emulated, and umockdev's default
// answer knows few terminal ioctls (not TIOCEXCL, which a port driver takes the port with).
#include <umockdev.h>

#include "GlibOwners.h"

// A handler without state, to attach to any number of terminal nodes.
GObjectOwner<UMockdevIoctlBase> NewTerminalPassthrough();

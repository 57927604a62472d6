// libftdi runs inside this test program, so the program must start under umockdev's preload;
// started without it (by ctest, or by hand), it starts itself again with it, before any test.
#include "UmockdevPreload.h"

namespace {

__attribute__((constructor)) void StartUnderUmockdevPreload() {
    if (!UmockdevPreloadActive()) RestartUnderPreload();
}

}  // namespace

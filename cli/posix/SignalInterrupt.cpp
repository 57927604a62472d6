#include "SignalInterrupt.h"

#include <signal.h>

namespace {

// One per process: a signal handler may only touch a lock-free atomic.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int) {
    g_interrupted.store(true);
}

}  // namespace

CSignalInterrupt::CSignalInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

const std::atomic<bool>& CSignalInterrupt::Flag() const {
    return g_interrupted;
}

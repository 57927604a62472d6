/*
 * Runs each ioctl a client makes on the real file behind the terminal node and completes it with
 * that call's own result and errno.
 */
#include "TerminalPassthrough.h"

#include <cerrno>

namespace {

gboolean RunOnTheTerminal(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
    int error = 0;
    GError* failure = nullptr;
    const int result = umockdev_ioctl_client_execute(client, &error, &failure);
    const GErrorOwner failureOwner(failure);
    // The call could not be run at all, so the client sees EIO instead of waiting for an answer.
    if (failure != nullptr) {
        umockdev_ioctl_client_complete(client, -1, EIO);
        return TRUE;
    }
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
}

}  // namespace

GObjectOwner<UMockdevIoctlBase> NewTerminalPassthrough() {
    GObjectOwner<UMockdevIoctlBase> handler(umockdev_ioctl_base_new());
    g_signal_connect(handler.get(), "handle-ioctl", G_CALLBACK(RunOnTheTerminal), nullptr);
    return handler;
}

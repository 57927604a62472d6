#include "PelvaroDlg.h"
#include "ThreadContext.h"
#include "WorkerMessages.h"

namespace {

using Workflow = void (CPelvaroDlg::*)();

// One worker's life: its begin message, the workflow, its end message.
DWORD RunWorker(void* parameter, UINT beginMessage, UINT endMessage, Workflow workflow) {
    auto* context = static_cast<ThreadContext*>(parameter);
    if (context == nullptr) return 1;
    if (context->pDialog == nullptr) return 2;

    CPelvaroDlg& dialog = *context->pDialog;
    dialog.PostMessage(beginMessage, 0, 0);
    (dialog.*workflow)();
    // Once the end message is posted the dialog may go at any moment: nothing of it is used
    // after this call.
    dialog.PostMessage(endMessage, 0, 0);
    return 0;
}

}  // namespace

DWORD WINAPI ScanThreadProc(void* parameter) {
    return RunWorker(parameter, WM_SCAN_BEGIN, WM_SCAN_END, &CPelvaroDlg::ScanDevices);
}

DWORD WINAPI WriteThreadProc(void* parameter) {
    return RunWorker(parameter, WM_WRITE_BEGIN, WM_WRITE_END, &CPelvaroDlg::WriteDescriptors);
}

DWORD WINAPI RestoreThreadProc(void* parameter) {
    // A restore is a write: the same begin and end messages, so the busy state, the bars and
    // the close while busy behave as for "QV setzen".
    return RunWorker(parameter, WM_WRITE_BEGIN, WM_WRITE_END, &CPelvaroDlg::RestoreDescriptors);
}

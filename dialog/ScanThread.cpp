#include "PelvaroDlg.h"
#include "ThreadContext.h"
#include "WorkerMessages.h"

DWORD WINAPI ScanThreadProc(void* parameter) {
    auto* context = static_cast<ThreadContext*>(parameter);
    if (context == nullptr) return 1;
    if (context->pDialog == nullptr) return 2;

    context->pDialog->PostMessage(WM_SCAN_BEGIN, 0, 0);
    context->pDialog->ScanDevices();

    // Once the end message is posted the dialog may go at any moment: nothing of it is used
    // after this call.
    context->pDialog->PostMessage(WM_SCAN_END, 0, 0);
    return 0;
}

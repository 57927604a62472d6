#include "PelvaroDlg.h"
#include "ThreadContext.h"
#include "WorkerMessages.h"

DWORD WINAPI WriteThreadProc(void* parameter) {
    auto* context = static_cast<ThreadContext*>(parameter);
    if (context == nullptr) return 1;
    if (context->pDialog == nullptr) return 2;

    context->pDialog->PostMessage(WM_WRITE_BEGIN, 0, 0);
    context->pDialog->WriteDescriptors();
    // As with the scan: nothing of the dialog is used after the end message.
    context->pDialog->PostMessage(WM_WRITE_END, 0, 0);
    return 0;
}

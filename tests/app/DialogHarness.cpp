/*
 * Runs the dialog modally on its own thread and lets the test thread follow it. The dialog's
 * thread publishes its id, the dialog's address and its end through atomics, and the observed
 * dialog counts messages once the base class has handled them. The waits poll those totals
 * together with the window's state, so a test starts an action and then waits for the total it
 * expects.
 */
#include "DialogHarness.h"

#include <commctrl.h>

#include "WindowQueries.h"
#include "WorkerMessages.h"

bool ObservedPelvaroDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The base class runs first, so a waiter that sees a count rise finds that message's handling
    // already finished.
    const bool handled = CPelvaroDlg::OnWndMsg(message, wParam, lParam, result);
    if (message == WM_SCAN_BEGIN) ++scanBegins;
    if (message == WM_SCAN_END) ++scanEnds;
    if (message == WM_WRITE_BEGIN) ++writeBegins;
    if (message == WM_WRITE_END) ++writeEnds;
    if (message == WM_PORT_TRY) {
        // Stored before the count rises, so whoever sees the new count reads this value or a later
        // one.
        lastPortTried = wParam;
        ++portTries;
    }
    if (message == kMarker) ++markers;
    return handled;
}

BOOL ObservedPelvaroDlg::PreTranslateMessage(MSG* message) {
    const BOOL swallowed = CPelvaroDlg::PreTranslateMessage(message);
    if (message->message == WM_KEYDOWN) ++keysSeen;
    return swallowed;
}

DialogHarness::DialogHarness(IConverterLibrarySource& converters, IPortDriver& ports,
                             IRewriteJournal* journal, ILinePlatform* line)
    : m_thread([this, &converters, &ports, journal, line] {
          Run(converters, ports, journal != nullptr ? *journal : m_ownJournal.journal, line);
      }) {
    // The window exists from WM_INITDIALOG on; find it among this process's windows.
    testsupport::WaitUntil([this] {
        // A dialog that ends before its window is found stops the wait at once and leaves m_window
        // null.
        if (m_ended.load()) return true;
        const DWORD threadId = m_threadId.load();
        if (threadId == 0) return false;
        for (HWND window :
             testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770", L"Pelvaro")) {
            if (::GetWindowThreadProcessId(window, nullptr) == threadId) {
                m_window = window;
                return true;
            }
        }
        return false;
    });
}

DialogHarness::~DialogHarness() {
    if (!m_ended.load() && m_window.load() != nullptr) {
        ::PostMessageW(m_window.load(), WM_CLOSE, 0, 0);
    }
    m_thread.join();
}

void DialogHarness::Run(IConverterLibrarySource& converters, IPortDriver& ports,
                        IRewriteJournal& journal, ILinePlatform* line) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    ObservedPelvaroDlg dialog(converters, ports, journal, line);
    m_dialog = &dialog;
    m_threadId = ::GetCurrentThreadId();
    dialog.DoModal();
    // Cleared before the dialog goes out of scope, so a wait that loads it afterwards sees null.
    m_dialog = nullptr;
    m_ended = true;
}

bool DialogHarness::WaitForEnd(std::chrono::milliseconds deadline) const {
    return testsupport::WaitUntil([this] { return m_ended.load(); }, deadline);
}

bool DialogHarness::WaitForScansEnded(int count) const {
    return testsupport::WaitUntil([this, count] {
        ObservedPelvaroDlg* dialog = m_dialog.load();
        // The count is a total since the dialog opened, not since this call.
        return dialog != nullptr && dialog->scanEnds.load() >= count &&
               testsupport::ReadDialogState(m_window.load()).Idle();
    });
}

bool DialogHarness::WaitForWritesEnded(int count) const {
    return testsupport::WaitUntil([this, count] {
        ObservedPelvaroDlg* dialog = m_dialog.load();
        return dialog != nullptr && dialog->writeEnds.load() >= count &&
               testsupport::ReadDialogState(m_window.load()).Idle();
    });
}

void DialogHarness::Sync() const {
    // Posted messages are handled in order: once the marker is through, so is all before it.
    ObservedPelvaroDlg* dialog = m_dialog.load();
    if (dialog == nullptr) return;
    // Read before posting: were the marker handled first, the count would already include it and
    // the wait would look for a rise that never comes.
    const int before = dialog->markers.load();
    ::PostMessageW(m_window.load(), ObservedPelvaroDlg::kMarker, 0, 0);
    testsupport::WaitUntil([dialog, before] { return dialog->markers.load() > before; });
}

#pragma once
// Runs the real main dialog modally on a user-interface thread of its own, so the test thread
// can drive it by messages and read its state, as a user's clicks and eyes would.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MemoryJournal.h"
#include "PelvaroDlg.h"

// The program's dialog, counting the worker messages it has handled and the keys its
// pre-translation has seen; everything else is the dialog's own behaviour.
class ObservedPelvaroDlg : public CPelvaroDlg {
public:
    using CPelvaroDlg::CPelvaroDlg;

    std::atomic<int> scanBegins{0};
    std::atomic<int> scanEnds{0};
    std::atomic<int> writeBegins{0};
    std::atomic<int> writeEnds{0};
    std::atomic<int> portTries{0};
    std::atomic<WPARAM> lastPortTried{0};
    std::atomic<int> keysSeen{0};
    // A message of the tests' own, handled by nobody, that marks a place in the queue.
    static constexpr UINT kMarker = WM_APP + 0x100;
    std::atomic<int> markers{0};

protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* message) override;
};

class DialogHarness {
public:
    // `journal` null: the harness's own journal in memory; `line`: the line's settings and files
    // (null: no line).
    DialogHarness(IConverterLibrarySource& converters, IPortDriver& ports,
                  IRewriteJournal* journal = nullptr, ILinePlatform* line = nullptr);
    // Closes the dialog if it still runs and waits for its thread.
    ~DialogHarness();
    DialogHarness(const DialogHarness&) = delete;
    DialogHarness& operator=(const DialogHarness&) = delete;

    // The dialog's window once it exists (null if it did not appear in time).
    HWND Window() const { return m_window.load(); }
    ObservedPelvaroDlg& Dialog() { return *m_dialog.load(); }
    DWORD ThreadId() const { return m_threadId.load(); }
    bool HasEnded() const { return m_ended.load(); }
    bool WaitForEnd(std::chrono::milliseconds deadline = std::chrono::seconds(60)) const;

    // Waits until `count` scans have ended (end message handled) and the dialog is idle.
    bool WaitForScansEnded(int count) const;
    // Waits until `count` rewrites have ended (end message handled) and the dialog is idle.
    bool WaitForWritesEnded(int count) const;
    // Returns once the dialog's thread has handled everything posted to it before the call.
    void Sync() const;

private:
    void Run(IConverterLibrarySource& converters, IPortDriver& ports, IRewriteJournal& journal,
             ILinePlatform* line);

    MemoryJournal m_ownJournal;

    std::atomic<HWND> m_window{nullptr};
    std::atomic<ObservedPelvaroDlg*> m_dialog{nullptr};
    std::atomic<DWORD> m_threadId{0};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

#pragma once
// The main dialog: device list, two progress bars, "QV suchen" and "QV setzen", and a row's
// right-click menu that writes back what Pelvaro's last write to that converter replaced, and in
// its system menu the journal window (every write, saved as CSV, undone from there too). It is a
// front-end of the application session, which keeps the last scan and the offers and allows one
// workflow at a time: all device work runs on one worker thread at a time, and the dialog
// switches between idle and busy on the workers' begin and end messages.
#include <windows.h>

#include <memory>
#include <optional>

#include "ApplicationSession.h"
#include "Button.h"
#include "ConverterLibrarySource.h"
#include "ConverterOpenCount.h"
#include "DeviceIdentifierFactory.h"
#include "Dialog.h"
#include "DialogDeviceView.h"
#include "Journal.h"
#include "JournalDlg.h"
#include "LineForwarder.h"
#include "LineForwarding.h"
#include "ListCtrl.h"
#include "PortDriver.h"
#include "ProgressCtrl.h"
#include "ThreadContext.h"
#include "UniqueWinResource.h"
#include "Win32AnsiCodec.h"
#include "WorkerThread.h"

class CPelvaroDlg : public CDialog, public IJournalRestorer {
public:
    // A dialog working with the given converter libraries, COM-port driver and journal (each
    // kept by reference), and the line's settings and files (null: no line on this program).
    CPelvaroDlg(IConverterLibrarySource& converters, IPortDriver& ports, IRewriteJournal& journal,
                ILinePlatform* line = nullptr);
    ~CPelvaroDlg() override;

    // The workflows; called on worker threads only.
    void ScanDevices();
    void WriteDescriptors();
    // Writes back the record of the restore the user confirmed last (m_restoreRequest).
    void RestoreDescriptors();
    // The identification point for one port, answered by an identifier with a link of its own.
    HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type);

    // True while a worker has been started and has not finished (the close waits for it).
    bool IsWorkerRunning() const { return m_session.Busy(); }

    // The journal window's restore: the same question, worker and checks as the right-click's.
    bool CanRestore() const override { return CanOfferRestore(); }
    void RestoreJournalEntry(HWND owner, const JournalRecord& record) override;

protected:
    void DoDataExchange() override;
    BOOL PreTranslateMessage(MSG* message) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnInitDialog() override;

private:
    void OnSysCommand(WPARAM command);
    // "Protokoll…": the journal window, modal, until the user closes it or the dialog ends.
    void ShowJournalWindow();
    // Ends the dialog, and the journal window first if it is open.
    void EndProgramDialog();
    bool OnPaint();
    void OnSearchClicked();
    void OnSetClicked();
    // A right-click on row `row` of the device list (-1: none): offers the restore when the
    // journal holds a write to that row's converter, asks, and starts it.
    void OnDeviceListRightClick(int row);
    // True while a restore may be offered: no worker runs and the dialog is not closing.
    bool CanOfferRestore() const;
    // Restored if minimised, and to the front: a second start of the program asked for it.
    void BringToFront();
    void OnWorkerBegin();
    void OnWorkerEnd();
    // Close button, system close key, Alt+F4: ends the dialog at once when no worker runs,
    // otherwise as soon as the running worker has finished.
    void RequestClose();
    // Starts `procedure` on a worker unless one is running already; the check and the count
    // happen here on the user-interface thread, before the thread exists, so a second click
    // arriving before the first worker's begin message cannot start a second worker.
    bool StartWorker(WorkerProc procedure);
    void SetBusyArrangement(bool busy);
    // On the worker, before any converter is opened: true (and the user told why) when the
    // settings tie every write to a line that is not reached, or cannot be read.
    bool LineRefusesThisWrite();
    // The forwarder has ended a forwarding: the journal window shows the line's state.
    void OnLineForwarded();
    // The line's journal the session asks, made from the settings the dialog started with; null
    // without a line.
    ILineJournal* LineJournalForSession();

    win::UniqueIcon m_smallIcon;  // 16 x 16
    win::UniqueIcon m_largeIcon;  // 32 x 32
    CListCtrl m_deviceList;
    CButton m_searchButton;
    // Makes the identifiers, one link per COM port, that the scans identify with.
    CDeviceIdentifierFactory m_identifiers;
    CProgressCtrl m_totalProgress;
    CProgressCtrl m_deviceProgress;
    CButton m_setButton;
    ThreadContext m_threadContext;

    // The converters the session works with, counted open so the line's sending waits for them.
    CCountingLibrarySource m_converters;
    IRewriteJournal& m_journal;
    // The message a second pelvaro.exe posts to bring this dialog to the front.
    UINT m_bringToFrontMessage;
    CWin32AnsiCodec m_codec;
    ILinePlatform* m_line;
    // The line's settings as the program started with them, for the restore's look into the
    // line's journal; before the session, which is handed that journal.
    std::optional<LineSetup> m_lineSetup;
    std::optional<CCentralLineJournal> m_lineJournal;
    // Sends the journal's lines to the line at the start and after each worker, on a thread of
    // its own; ended first in the destructor, since its messages name this window.
    std::unique_ptr<CLineForwarder> m_forwarder;
    std::optional<CLineJournalWhileReached> m_lineForSession;
    // The last scan (a write's closing scan among them), the offers, the one-worker rule and the
    // close while busy.
    CApplicationSession m_session;
    CDialogDeviceView m_view;
    // The journal window while it is open, told of each worker's begin and end.
    CJournalDlg* m_journalWindow = nullptr;
};

// Scan worker: 1 without a context, 2 without a dialog in it, else 0 after the whole scan.
DWORD WINAPI ScanThreadProc(void* parameter);
// Rewrite worker ("QV setzen"): the same codes, 0 after the rewrite and the scan that follows.
DWORD WINAPI WriteThreadProc(void* parameter);
// Restore worker (right-click, "Ursprüngliche Werte zurückschreiben…"): the same codes, 0 after
// the restore and the scan that follows.
DWORD WINAPI RestoreThreadProc(void* parameter);

/*
 * Runs the main window and keeps the converter work off the interface thread. The opening of the
 * dialog, the search button and the set button all go through StartWorker, which lets one worker
 * run at a time by claiming m_runningWorkers. The worker's begin and end messages come back
 * through OnWndMsg, which switches the controls to busy and back; handling the end message frees
 * the slot. A close during a run only sets m_closeRequested, a flag shared with the view, and the
 * end message then ends the dialog.
 */
#include "PelvaroDlg.h"

#include <memory>
#include <string>
#include <utility>

#include "AboutDlg.h"
#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "Dpi.h"
#include "ProgramServices.h"
#include "ResourceString.h"
#include "WinApp.h"
#include "WorkerMessages.h"
#include "resource.h"

namespace {

constexpr const wchar_t* kClosingCaption =
    L"Pelvaro \u2013 wird nach dem laufenden Vorgang beendet";

struct ListColumn {
    const wchar_t* title;
    int width;
};
// Left to right as shown. The widths are unscaled and go through ScaleForWindowDpi when the
// columns are inserted.
constexpr ListColumn kListColumns[] = {{L"Port", 60},
                                       {L"Typ", 20},
                                       {L"Aktuelle Bezeichnung", 160},
                                       {L"Zukünftige Bezeichnung", 260},
                                       {L"Serial", 70}};

// Loads one square size. LR_SHARED is not among the flags, so each call yields an icon of its own
// that its receiver has to destroy.
HICON LoadProgramIcon(int size) {
    return static_cast<HICON>(::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(IDI_PELVARO),
                                           IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

CPelvaroDlg::CPelvaroDlg() : CPelvaroDlg(ProgramLibraries(), ProgramPorts(), ProgramJournal()) {}

// The view receives the control members here, before any of them has a window; DoDataExchange
// binds them later.
CPelvaroDlg::CPelvaroDlg(IConverterLibrarySource& converters, IPortDriver& ports,
                         IRewriteJournal& journal)
    : CDialog(IDD_PELVARO_DIALOG),
      m_smallIcon(LoadProgramIcon(16)),
      m_largeIcon(LoadProgramIcon(32)),
      m_identifiers(ports),
      m_converters(converters),
      m_journal(journal),
      m_view(*this, m_deviceList, m_totalProgress, m_deviceProgress, m_closeRequested) {}

CPelvaroDlg::~CPelvaroDlg() = default;

void CPelvaroDlg::DoDataExchange() {
    BindControl(IDC_DEVICE_LIST, m_deviceList);
    BindControl(IDC_SEARCH, m_searchButton);
    BindControl(IDC_TOTAL_PROGRESS, m_totalProgress);
    BindControl(IDC_DEVICE_PROGRESS, m_deviceProgress);
    BindControl(IDC_SET, m_setButton);
}

BOOL CPelvaroDlg::OnInitDialog() {
    // Has to come first: the columns and progress ranges below need controls that are already
    // bound to their windows.
    CDialog::OnInitDialog();

    // FALSE asks for this window's own, changeable copy of the system menu. Without the menu or
    // the text the entry is left out and the dialog opens all the same.
    if (const HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE); systemMenu != nullptr) {
        const std::wstring aboutText = LoadResourceString(IDS_ABOUTBOX);
        if (!aboutText.empty()) {
            ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText.c_str());
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon.Get()));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.Get()));

    // Every link's port tries reach the window as WM_PORT_TRY, left to the default handling.
    m_identifiers.ReportPortTriesTo(
        [this](std::uint32_t portNumber) { PostMessage(WM_PORT_TRY, portNumber, 0); });

    int column = 0;
    for (const ListColumn& listColumn : kListColumns) {
        m_deviceList.InsertColumn(column++, listColumn.title, LVCFMT_LEFT,
                                  ScaleForWindowDpi(m_hWnd, listColumn.width));
    }

    // Must be complete before StartWorker below, which hands the thread this block's address.
    m_threadContext.pDeviceList = &m_deviceList;
    m_threadContext.pTotalProgress = &m_totalProgress;
    m_threadContext.pDeviceProgress = &m_deviceProgress;
    m_threadContext.pDialog = this;

    m_totalProgress.SetRange(0, 100);
    m_totalProgress.SetPos(0);
    m_deviceProgress.SetRange(0, 100);
    m_deviceProgress.SetPos(0);

    // The first search runs without a click. It comes last because the worker may need the list,
    // the bars and the port reports at once.
    StartWorker(&ScanThreadProc);
    return TRUE;
}

BOOL CPelvaroDlg::PreTranslateMessage(MSG* message) {
    // Neither key may close the dialog or press a button.
    if (message->message == WM_KEYDOWN &&
        (message->wParam == VK_ESCAPE || message->wParam == VK_RETURN)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(message);
}

// True means the message is dealt with and needs no default handling; false passes it on.
bool CPelvaroDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of a WM_SYSCOMMAND code itself, hence the mask;
            // IDM_ABOUTBOX can match only if its own low four bits are zero. Other commands, such
            // as moving or minimising, go on to the default handling.
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                OnSysCommand(wParam);
                *result = 0;
                return true;
            }
            return false;
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            *result = reinterpret_cast<LRESULT>(m_largeIcon.Get());
            return true;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_SEARCH) {
                OnSearchClicked();
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_SET) {
                OnSetClicked();
            } else if (LOWORD(wParam) == IDCANCEL) {
                // Cancel takes the same way as WM_CLOSE, so neither ends the dialog under a
                // running worker.
                RequestClose();
            } else if (LOWORD(wParam) != IDOK) {
                return false;
            }
            // IDOK: the dialog has no OK button; nothing ends it but a close.
            *result = 0;
            return true;
        case WM_CLOSE:
            RequestClose();
            *result = 0;
            return true;
        case WM_QUERYENDSESSION:
            // Logging off must not cut a worker off inside a converter operation.
            *result = IsWorkerRunning() ? FALSE : TRUE;
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header != nullptr && header->idFrom == IDC_DEVICE_LIST &&
                header->code == LVN_ITEMCHANGED) {
                *result = 0;
                return true;
            }
            return false;
        }
        case WM_SCAN_BEGIN:
        case WM_WRITE_BEGIN:
            OnWorkerBegin();
            return false;  // then the default handling
        case WM_SCAN_END:
        case WM_WRITE_END:
            OnWorkerEnd();
            return false;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

void CPelvaroDlg::OnSysCommand(WPARAM /*command*/) {
    CAboutDlg about(this);
    about.DoModal();
}

// Draws only the minimised window; in the normal state, false leaves the painting to the default
// handling.
bool CPelvaroDlg::OnPaint() {
    if (!IsIconic()) return false;
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Adding 1 before halving rounds an odd remainder up: a client width of 37 and an icon width
    // of 32 give (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_largeIcon.Get());
    ::EndPaint(m_hWnd, &paint);
    return true;
}

void CPelvaroDlg::OnSearchClicked() {
    StartWorker(&ScanThreadProc);
}

void CPelvaroDlg::OnSetClicked() {
    StartWorker(&WriteThreadProc);
}

void CPelvaroDlg::OnWorkerBegin() {
    SetBusyArrangement(true);
}

void CPelvaroDlg::OnWorkerEnd() {
    // The worker is counted out here, on the interface thread, when its end message is handled:
    // a click can then never start the next worker before this one's end has switched the
    // controls back, so begin and end messages cannot cross.
    m_runningWorkers.store(0);
    SetBusyArrangement(false);
    // Carries out a close that RequestClose put off; the slot is free and the controls are
    // switched back by now.
    if (m_closeRequested.load()) EndDialog(IDCANCEL);
}

// Ends the dialog at once when idle, otherwise only records the wish. The exchange returns the
// earlier value, so the first request changes the caption and repeated ones do nothing.
void CPelvaroDlg::RequestClose() {
    if (!IsWorkerRunning()) {
        EndDialog(IDCANCEL);
        return;
    }
    // The worker stops before its next converter and posts its end message, which ends the
    // dialog. Until then the loop keeps running, so the worker's messages are still served.
    if (!m_closeRequested.exchange(true)) ::SetWindowTextW(m_hWnd, kClosingCaption);
}

bool CPelvaroDlg::StartWorker(WorkerProc procedure) {
    // A dialog that is closing starts nothing that could outlive it.
    if (m_closeRequested.load() || IsEnding()) return false;
    int idle = 0;
    // Moves the count from 0 to 1 in one step. If a worker holds it, idle receives the current
    // count, nothing is stored and the start is refused.
    if (!m_runningWorkers.compare_exchange_strong(idle, 1)) return false;
    if (!StartWorkerThread(procedure, &m_threadContext)) {
        // No thread means no end message, so the slot has to be given back here; left at 1, it
        // would refuse each later start.
        m_runningWorkers.store(0);
        return false;
    }
    return true;
}

void CPelvaroDlg::SetBusyArrangement(bool busy) {
    // Only controls whose state differs are touched, in this order.
    const auto setEnabled = [](const CWnd& control, bool enabled) {
        if ((control.IsWindowEnabled() != FALSE) != enabled) control.EnableWindow(enabled);
    };
    setEnabled(m_totalProgress, busy);
    setEnabled(m_deviceProgress, busy);
    setEnabled(m_searchButton, !busy);
    setEnabled(m_setButton, !busy);
}

void CPelvaroDlg::ScanDevices() {
    std::wstring libraryProblem;
    // A null library is not caught here: it goes on to the workflow together with libraryProblem.
    // Acquire must run before that text is moved, since it fills it.
    IConverterLibrary* library = m_converters.Acquire(libraryProblem);
    RunDeviceScan({m_view, library, m_codec, m_identifiers, std::move(libraryProblem)});
}

void CPelvaroDlg::WriteDescriptors() {
    std::wstring libraryProblem;
    IConverterLibrary* library = m_converters.Acquire(libraryProblem);
    // Unlike the console's call, this one passes no earlier scan and no options, only the services
    // and the journal.
    RunDescriptorRewrite({m_view, library, m_codec, m_identifiers, std::move(libraryProblem)},
                         m_journal);
}

HRESULT CPelvaroDlg::IdentifyDeviceType(std::int32_t portNumber, std::uint32_t& type) {
    return m_identifiers.MakeIdentifier({})->IdentifyDeviceType(portNumber, type);
}

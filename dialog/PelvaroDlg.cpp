#include "PelvaroDlg.h"

#include <optional>
#include <string>

#include "AboutDlg.h"
#include "DeviceListCells.h"
#include "Dpi.h"
#include "LineTexts.h"
#include "ProgramLock.h"
#include "ResourceString.h"
#include "UserTexts.h"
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
constexpr ListColumn kListColumns[] = {{L"Port", 60},
                                       {L"Typ", 20},
                                       {L"Aktuelle Bezeichnung", 160},
                                       {L"Zukünftige Bezeichnung", 260},
                                       {L"Serial", 70}};

// The row menu's one command; TrackPopupMenu returns 0 when nothing was chosen.
constexpr UINT kRestoreCommand = 1;
constexpr const wchar_t* kRestoreMenuText = L"Urspr\u00FCngliche Werte zur\u00FCckschreiben\u2026";

struct MenuTraits {
    using Handle = HMENU;
    static bool IsValid(HMENU menu) { return menu != nullptr; }
    static void Release(HMENU menu) { ::DestroyMenu(menu); }
};

// The row under a right-click anywhere on it: without full-row selection the list need not name
// the row when the click is beside column 0.
int ClickedRow(const CListCtrl& list, const NMITEMACTIVATE& click) {
    if (click.iItem >= 0) return click.iItem;
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    return static_cast<int>(
        list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// The Ja/Nein question before writing back what `entry` replaced on the converter now showing
// `serial`.
std::wstring RestoreQuestionFor(const IAnsiCodec& codec, const std::wstring& serial,
                                const JournalEntry& entry) {
    const EepromRecord& restored = entry.read;
    return RestoreQuestionText(
        serial,
        {codec.Decode(restored.manufacturer), codec.Decode(restored.manufacturerId),
         codec.Decode(restored.description), codec.Decode(restored.serialNumber)},
        entry.time);
}

HICON LoadProgramIcon(int size) {
    return static_cast<HICON>(::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(IDI_PELVARO),
                                           IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

namespace {

// The line's settings, where the program has a line and they name one.
std::optional<LineSetup> LineSetupAtStart(ILinePlatform* line) {
    if (line == nullptr) return std::nullopt;
    LineSetup setup = LineSetupOf(*line);
    if (setup.settings.Damaged() || !setup.settings.settings.LineSetUp()) return std::nullopt;
    return setup;
}

}  // namespace

CPelvaroDlg::CPelvaroDlg(IConverterLibrarySource& converters, IPortDriver& ports,
                         IRewriteJournal& journal, ILinePlatform* line)
    : CDialog(IDD_PELVARO_DIALOG),
      m_smallIcon(LoadProgramIcon(16)),
      m_largeIcon(LoadProgramIcon(32)),
      m_identifiers(ports),
      m_converters(converters),
      m_journal(journal),
      m_bringToFrontMessage(::RegisterWindowMessageW(kBringToFrontMessage)),
      m_line(line),
      m_lineSetup(LineSetupAtStart(line)),
      m_forwarder(line == nullptr ? nullptr
                                  : std::make_unique<CLineForwarder>(
                                        *line, journal, [this] { PostMessage(WM_LINE_FORWARDED); },
                                        &m_converters.Open())),
      m_session({m_converters, m_identifiers, m_codec, journal, LineJournalForSession(), true}),
      m_view(*this, m_deviceList, m_totalProgress, m_deviceProgress, m_codec) {}

CPelvaroDlg::~CPelvaroDlg() {
    // What the last worker journaled goes before the program ends, unless the line is down.
    if (m_forwarder) m_forwarder->Finish();
}

ILineJournal* CPelvaroDlg::LineJournalForSession() {
    if (!m_lineSetup || !m_forwarder) return nullptr;
    return &m_lineForSession.emplace(m_lineJournal.emplace(*m_lineSetup), *m_forwarder);
}

void CPelvaroDlg::DoDataExchange() {
    BindControl(IDC_DEVICE_LIST, m_deviceList);
    BindControl(IDC_SEARCH, m_searchButton);
    BindControl(IDC_TOTAL_PROGRESS, m_totalProgress);
    BindControl(IDC_DEVICE_PROGRESS, m_deviceProgress);
    BindControl(IDC_SET, m_setButton);
}

BOOL CPelvaroDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (const HMENU systemMenu = ::GetSystemMenu(m_hWnd, FALSE); systemMenu != nullptr) {
        const std::wstring journalText = LoadResourceString(IDS_JOURNAL);
        const std::wstring aboutText = LoadResourceString(IDS_ABOUTBOX);
        if (!journalText.empty() || !aboutText.empty())
            ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        if (!journalText.empty())
            ::AppendMenuW(systemMenu, MF_STRING, IDM_JOURNAL, journalText.c_str());
        if (!aboutText.empty())
            ::AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText.c_str());
    }

    // A second pelvaro.exe finds this window by it and asks it to the front.
    if (ThisProcessIsTheMarkedDialog())
        ::SetPropW(m_hWnd, kMainWindowProperty, reinterpret_cast<HANDLE>(1));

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

    m_threadContext.pDeviceList = &m_deviceList;
    m_threadContext.pTotalProgress = &m_totalProgress;
    m_threadContext.pDeviceProgress = &m_deviceProgress;
    m_threadContext.pDialog = this;

    m_totalProgress.SetRange(0, 100);
    m_totalProgress.SetPos(0);
    m_deviceProgress.SetRange(0, 100);
    m_deviceProgress.SetPos(0);

    // What earlier runs could not send goes first, beside the scan.
    if (m_forwarder) m_forwarder->Request();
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

bool CPelvaroDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                OnSysCommand(wParam);
                *result = 0;
                return true;
            }
            if ((wParam & 0xFFF0) == IDM_JOURNAL) {
                ShowJournalWindow();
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
            if (header == nullptr || header->idFrom != IDC_DEVICE_LIST) return false;
            if (header->code == LVN_ITEMCHANGED) {
                *result = 0;
                return true;
            }
            if (header->code == NM_RCLICK) {
                OnDeviceListRightClick(
                    ClickedRow(m_deviceList, *reinterpret_cast<const NMITEMACTIVATE*>(lParam)));
                // Handled: the list sends no WM_CONTEXTMENU after it.
                *result = 1;
                return true;
            }
            return false;
        }
        case WM_DESTROY:
            ::RemovePropW(m_hWnd, kMainWindowProperty);
            return false;
        case WM_SCAN_BEGIN:
        case WM_WRITE_BEGIN:
            OnWorkerBegin();
            return false;  // then the default handling
        case WM_SCAN_END:
        case WM_WRITE_END:
            OnWorkerEnd();
            return false;
        case WM_LINE_FORWARDED:
            OnLineForwarded();
            *result = 0;
            return true;
        default:
            if (message == m_bringToFrontMessage && m_bringToFrontMessage != 0) {
                BringToFront();
                *result = 0;
                return true;
            }
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

void CPelvaroDlg::OnSysCommand(WPARAM /*command*/) {
    CAboutDlg about(this);
    about.DoModal();
}

void CPelvaroDlg::ShowJournalWindow() {
    if (m_journalWindow != nullptr || m_session.CloseRequested() || IsEnding()) return;
    CJournalDlg journalWindow(this, m_journal, m_codec, *this, m_line, m_forwarder.get());
    m_journalWindow = &journalWindow;
    journalWindow.DoModal();
    m_journalWindow = nullptr;
}

void CPelvaroDlg::EndProgramDialog() {
    if (m_journalWindow != nullptr) m_journalWindow->EndDialog(IDCANCEL);
    EndDialog(IDCANCEL);
}

void CPelvaroDlg::RestoreJournalEntry(HWND owner, const JournalRecord& record) {
    if (!CanOfferRestore()) return;
    const EntryRestore restore = m_session.RestoreOfEntry(record.entry);
    std::wstring question = RestoreQuestionFor(m_codec, restore.request.serial, record.entry);
    // The entry went to a chip no listed converter can be told by: the user's yes is what ties it.
    if (restore.chipNotListed) question += RestoreChipNotListedNote(*restore.chipNotListed);
    if (::MessageBoxW(owner, question.c_str(), kTextRestoreCaption, MB_YESNO | MB_ICONQUESTION) !=
        IDYES) {
        return;
    }
    // The question's loop served other messages: a worker or a close may have come.
    if (!CanOfferRestore()) return;
    m_session.PrepareRestore(restore.request);
    StartWorker(&RestoreThreadProc);
}

bool CPelvaroDlg::OnPaint() {
    if (!IsIconic()) return false;
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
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

bool CPelvaroDlg::CanOfferRestore() const {
    // A running worker may be appending to the journal and changing the list; a closing dialog
    // starts nothing new.
    return m_session.Idle() && !IsEnding();
}

void CPelvaroDlg::OnDeviceListRightClick(int row) {
    if (!CanOfferRestore() || row < 0 || row >= m_deviceList.GetItemCount()) return;
    const std::wstring serial = m_deviceList.GetItemText(row, kColumnSerial);
    if (serial.empty()) return;
    const std::optional<RestoreOffer> offer = m_session.OfferFor(row, serial);
    if (!offer) return;

    const win::UniqueWinResource<MenuTraits> menu(::CreatePopupMenu());
    if (!menu || !::AppendMenuW(menu.Get(), MF_STRING, kRestoreCommand, kRestoreMenuText)) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    const auto chosen = static_cast<UINT>(::TrackPopupMenu(
        menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr));
    // The menu's loop served other messages meanwhile: a close or a worker may have come.
    if (chosen != kRestoreCommand || !CanOfferRestore()) return;

    if (!offer->choice.undone) {
        // Nothing ties a journaled write to this converter alone: say why and write nothing.
        const std::wstring refusal = offer->choice.refusal == RestoreRefusal::Ambiguous
                                         ? RestoreAmbiguousText(serial, offer->choice.candidates)
                                     : offer->choice.refusal == RestoreRefusal::ChipUnknown
                                         ? RestoreChipUnknownText(serial, offer->chipStanding,
                                                                  false, offer->choice.candidates)
                                         : RestoreOtherConverterText(serial, {});
        MessageBox(refusal.c_str(), kTextRestoreCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    const JournalRecord* undone = &*offer->choice.undone;
    const std::wstring question = RestoreQuestionFor(m_codec, serial, undone->entry);
    if (MessageBox(question.c_str(), kTextRestoreCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    // The question's loop, too, served other messages. With no worker running none can start
    // before StartWorker, so the request is not read while it is written.
    if (!CanOfferRestore()) return;
    // The entry asked about is the one written back, even if the journal grew meanwhile.
    m_session.PrepareRestore(RestoreRequest{serial, undone->entry.id, false, row});
    StartWorker(&RestoreThreadProc);
}

void CPelvaroDlg::BringToFront() {
    // A second start of the program asked for us and allowed us the foreground.
    if (IsIconic()) ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
}

void CPelvaroDlg::OnWorkerBegin() {
    SetBusyArrangement(true);
    if (m_journalWindow != nullptr) m_journalWindow->WorkerChanged(false);
}

void CPelvaroDlg::OnWorkerEnd() {
    // The worker is counted out here, on the interface thread, when its end message is handled:
    // a click can then never start the next worker before this one's end has switched the
    // controls back, so begin and end messages cannot cross.
    m_session.Release();
    SetBusyArrangement(false);
    if (m_session.CloseRequested()) {
        EndProgramDialog();
        return;
    }
    // Only a write adds to the journal, but reading it again after a scan costs little and
    // needs no knowledge of which worker ended.
    if (m_journalWindow != nullptr) m_journalWindow->WorkerChanged(true);
    // Every converter is closed: what the worker journaled goes to the line.
    if (m_forwarder) m_forwarder->Request();
}

void CPelvaroDlg::RequestClose() {
    const bool firstRequest = !m_session.CloseRequested();
    if (m_session.RequestClose()) {
        EndProgramDialog();
        return;
    }
    // The worker stops before its next converter and posts its end message, which ends the
    // dialog. Until then the loop keeps running, so the worker's messages are still served.
    if (firstRequest) ::SetWindowTextW(m_hWnd, kClosingCaption);
}

bool CPelvaroDlg::StartWorker(WorkerProc procedure) {
    // A dialog that is closing starts nothing that could outlive it.
    if (IsEnding() || !m_session.TryClaim()) return false;
    if (!StartWorkerThread(procedure, &m_threadContext)) {
        m_session.Release();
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
    m_session.Scan(&m_view);
}

void CPelvaroDlg::WriteDescriptors() {
    if (LineRefusesThisWrite()) return;
    m_session.Rewrite(&m_view);
}

void CPelvaroDlg::RestoreDescriptors() {
    if (LineRefusesThisWrite()) return;
    m_session.RestorePrepared(&m_view);
}

bool CPelvaroDlg::LineRefusesThisWrite() {
    if (m_line == nullptr) return false;
    const LineSetup setup = LineSetupOf(*m_line);
    const std::optional<LineWriteRefusal> refused = LineRefusesWrite(setup);
    if (!refused) return false;
    m_view.ShowMessage(LineWriteRefusalText(*refused, setup.settings), L"Pelvaro",
                       MB_OK | MB_ICONERROR);
    return true;
}

void CPelvaroDlg::OnLineForwarded() {
    if (m_journalWindow != nullptr && m_forwarder) m_journalWindow->LineForwarded();
}

HRESULT CPelvaroDlg::IdentifyDeviceType(const PortName& port, std::uint32_t& type) {
    return m_identifiers.MakeIdentifier({})->IdentifyDeviceType(port, type);
}

#include "WindowQueries.h"

#include <commctrl.h>

#include <cstddef>
#include <thread>

#include "resource.h"

namespace testsupport {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::wstring WindowText(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    ::GetClassNameW(window, buffer, 256);
    return buffer;
}

namespace {

struct TopLevelQuery {
    DWORD processId;
    std::wstring className;
    std::optional<std::wstring> caption;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM parameter) {
    auto& query = *reinterpret_cast<TopLevelQuery*>(parameter);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == query.processId && ::IsWindowVisible(window) &&
        ClassName(window) == query.className &&
        (!query.caption || WindowText(window) == *query.caption)) {
        query.found.push_back(window);
    }
    return TRUE;
}

BOOL CALLBACK CollectChildText(HWND window, LPARAM parameter) {
    reinterpret_cast<std::vector<std::wstring>*>(parameter)->push_back(WindowText(window));
    return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD processId, const std::wstring& className,
                                  const std::optional<std::wstring>& caption) {
    TopLevelQuery query{processId, className, caption, {}};
    ::EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

std::vector<std::wstring> ChildTexts(HWND window) {
    std::vector<std::wstring> texts;
    ::EnumChildWindows(window, &CollectChildText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

DialogState ReadDialogState(HWND dialog) {
    DialogState state;
    state.searchEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SEARCH)) != FALSE;
    state.setEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IDC_SET)) != FALSE;
    const HWND totalBar = ::GetDlgItem(dialog, IDC_TOTAL_PROGRESS);
    const HWND deviceBar = ::GetDlgItem(dialog, IDC_DEVICE_PROGRESS);
    state.totalBarEnabled = ::IsWindowEnabled(totalBar) != FALSE;
    state.deviceBarEnabled = ::IsWindowEnabled(deviceBar) != FALSE;
    state.totalPos = static_cast<int>(::SendMessageW(totalBar, PBM_GETPOS, 0, 0));
    state.devicePos = static_cast<int>(::SendMessageW(deviceBar, PBM_GETPOS, 0, 0));
    state.rows = static_cast<int>(
        ::SendMessageW(::GetDlgItem(dialog, IDC_DEVICE_LIST), LVM_GETITEMCOUNT, 0, 0));
    return state;
}

bool ScanFinished(HWND dialog) {
    const DialogState state = ReadDialogState(dialog);
    return state.Idle() && state.rows > 0 && state.totalPos == state.rows;
}

std::vector<HWND> TopLevelWindowsOfAnyProcess(const std::wstring& className,
                                              const std::wstring& caption) {
    std::vector<HWND> found;
    for (HWND window = ::FindWindowExW(nullptr, nullptr, className.c_str(), caption.c_str());
         window != nullptr;
         window = ::FindWindowExW(nullptr, window, className.c_str(), caption.c_str())) {
        if (::IsWindowVisible(window)) found.push_back(window);
    }
    return found;
}

namespace {
constexpr std::size_t kTextCapacity = 1024;
struct RemoteBlock {
    LVITEMW item;
    wchar_t text[kTextCapacity];
};
}  // namespace

RemoteListReader::RemoteListReader(HWND list) : m_list(list) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(list, &processId);
    m_process = ::OpenProcess(
        PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
        FALSE, processId);
    if (m_process == nullptr) return;
    m_remote = ::VirtualAllocEx(m_process, nullptr, sizeof(RemoteBlock), MEM_COMMIT | MEM_RESERVE,
                                PAGE_READWRITE);
}

RemoteListReader::~RemoteListReader() {
    if (m_remote != nullptr) ::VirtualFreeEx(m_process, m_remote, 0, MEM_RELEASE);
    if (m_process != nullptr) ::CloseHandle(m_process);
}

std::wstring RemoteListReader::Text(int row, int column) const {
    if (!Ok()) return {};
    auto* remoteBlock = static_cast<RemoteBlock*>(m_remote);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = remoteBlock->text;
    item.cchTextMax = static_cast<int>(kTextCapacity);
    SIZE_T moved = 0;
    if (!::WriteProcessMemory(m_process, &remoteBlock->item, &item, sizeof(item), &moved))
        return {};
    const auto length =
        static_cast<std::size_t>(::SendMessageW(m_list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                reinterpret_cast<LPARAM>(&remoteBlock->item)));
    if (length == 0) return {};
    std::wstring text(std::min(length, kTextCapacity - 1), L'\0');
    if (!::ReadProcessMemory(m_process, remoteBlock->text, text.data(),
                             text.size() * sizeof(wchar_t), &moved)) {
        return {};
    }
    return text;
}

std::vector<std::vector<std::wstring>> RemoteListReader::Rows(int columns) const {
    std::vector<std::vector<std::wstring>> rows;
    const int count = static_cast<int>(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::wstring> cells;
        for (int column = 0; column < columns; ++column) cells.push_back(Text(row, column));
        rows.push_back(std::move(cells));
    }
    return rows;
}

bool RemoteListReader::SendItem(UINT message, LVITEMW& item, WPARAM wParam) const {
    if (!Ok()) return false;
    auto* remoteBlock = static_cast<RemoteBlock*>(m_remote);
    SIZE_T moved = 0;
    if (!::WriteProcessMemory(m_process, &remoteBlock->item, &item, sizeof(item), &moved))
        return false;
    if (!::SendMessageW(m_list, message, wParam, reinterpret_cast<LPARAM>(&remoteBlock->item)))
        return false;
    return ::ReadProcessMemory(m_process, &remoteBlock->item, &item, sizeof(item), &moved) != 0;
}

bool RemoteListReader::MarkRows(LPARAM marker) const {
    const int count = static_cast<int>(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        item.lParam = marker;
        if (!SendItem(LVM_SETITEMW, item)) return false;
    }
    return count > 0;
}

bool RemoteListReader::Select(int row) const {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    return SendItem(LVM_SETITEMSTATE, item, static_cast<WPARAM>(row));
}

bool RemoteListReader::AnyRowMarked(LPARAM marker) const {
    const int count = static_cast<int>(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        // A row that cannot be read counts as marked: a waiter then looks once more.
        if (!SendItem(LVM_GETITEMW, item) || item.lParam == marker) return true;
    }
    return false;
}

HWND SaveDialogNameField(HWND saveDialog, const std::wstring& offered) {
    struct Search {
        const std::wstring& offered;
        HWND found = nullptr;
    } search{offered};
    ::EnumChildWindows(
        saveDialog,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(parameter);
            const int id = ::GetDlgCtrlID(child);
            if (id != 0x480 && id != 0x47C) return TRUE;
            // Another process's edit: its text comes by message, not as its caption.
            wchar_t text[MAX_PATH] = {};
            ::SendMessageW(child, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
            if (wanted->offered != text) return TRUE;
            wanted->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

SetClickOutcome ClickSetAndWaitForRescan(HWND dialog, std::chrono::milliseconds deadline,
                                         const std::function<void()>& eachLook) {
    if (!ScanFinished(dialog)) return SetClickOutcome::NotIdle;
    const RemoteListReader list(::GetDlgItem(dialog, IDC_DEVICE_LIST));
    // Any value the program would never put there; it inserts its rows with item data 0.
    constexpr LPARAM kOldRow = 0x51565345;
    if (!list.Ok() || !list.MarkRows(kOldRow)) return SetClickOutcome::NoList;

    // The button handles the click on the program's interface thread and starts the worker
    // before the message returns; a hung program must not hang the caller.
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(::GetDlgItem(dialog, IDC_SET), BM_CLICK, 0, 0, SMTO_NORMAL, 30000,
                               &ignored)) {
        return SetClickOutcome::ClickRefused;
    }
    // The new scan deletes every row before it inserts its own, and from then on the dialog is
    // idle only after the worker's end. So the marks are looked at first: once they are gone, a
    // finished scan seen after that is the new one.
    const bool rescanned = WaitUntil(
        [&] {
            if (eachLook) eachLook();
            return !list.AnyRowMarked(kOldRow) && ScanFinished(dialog);
        },
        deadline);
    return rescanned ? SetClickOutcome::Rescanned : SetClickOutcome::TimedOut;
}

bool PostRightClickOnRow(HWND list, int row) {
    RECT label{};
    label.left = LVIR_LABEL;
    if (!::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&label))) {
        return false;
    }
    POINT point{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    // The cursor goes where the click is: the list follows the mouse between the button's down
    // and up before it counts a click, and a menu opens at the cursor.
    POINT screen = point;
    ::ClientToScreen(list, &screen);
    ::SetCursorPos(screen.x, screen.y);
    const LPARAM where = MAKELPARAM(point.x, point.y);
    return ::PostMessageW(list, WM_RBUTTONDOWN, MK_RBUTTON, where) &&
           ::PostMessageW(list, WM_RBUTTONUP, 0, where);
}

HWND ShownPopupMenu(DWORD threadId) {
    for (HWND menu : TopLevelWindows(::GetCurrentProcessId(), L"#32768")) {
        if (::GetWindowThreadProcessId(menu, nullptr) == threadId) return menu;
    }
    return nullptr;
}

std::vector<std::wstring> PopupMenuItemTexts(HWND menuWindow) {
    std::vector<std::wstring> texts;
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (menu == nullptr) return texts;
    const int count = ::GetMenuItemCount(menu);
    for (int item = 0; item < count; ++item) {
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(item), text, 256, MF_BYPOSITION);
        texts.emplace_back(text);
    }
    return texts;
}

bool ChooseFirstMenuItem(HWND menuWindow, std::chrono::milliseconds deadline) {
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    RECT item{};
    if (menu == nullptr || !::GetMenuItemRect(nullptr, menu, 0, &item)) return false;
    // The menu follows the mouse. Where it opened, the cursor is on its border, and a mouse move
    // it has not seen yet (they arrive late under load) would take the highlight off the item;
    // on the item, a move highlights the item instead.
    ::SetCursorPos((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // Down puts the highlight on the first item (on the only item it stays there); Enter takes
    // the highlighted item and always ends the menu, with or without a choice.
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    return WaitUntil(
        [menuWindow] { return !::IsWindow(menuWindow) || !::IsWindowVisible(menuWindow); },
        deadline);
}

void PostCancelMenu(HWND menuWindow) {
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
}

}  // namespace testsupport

#pragma once
// Reading the program's windows from a test or the probe: by messages and window state, never by
// pixels (Xvfb gives no focus without a window manager).
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Polls `condition` until it holds or `deadline` passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(60));

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);

// Visible top-level windows of a process with the given class and caption.
std::vector<HWND> TopLevelWindows(DWORD processId, const std::wstring& className,
                                  const std::optional<std::wstring>& caption = std::nullopt);
// The texts of a window's children, in z-order.
std::vector<std::wstring> ChildTexts(HWND window);

struct DialogState {
    bool searchEnabled = false;
    bool setEnabled = false;
    bool totalBarEnabled = false;
    bool deviceBarEnabled = false;
    int totalPos = 0;
    int devicePos = 0;
    int rows = 0;

    bool Idle() const {
        return searchEnabled && setEnabled && !totalBarEnabled && !deviceBarEnabled;
    }
    bool Busy() const {
        return !searchEnabled && !setEnabled && totalBarEnabled && deviceBarEnabled;
    }
};
// Works for a dialog of this process or of another one (the row count is a plain message).
DialogState ReadDialogState(HWND dialog);

// The scan of a dialog in any process has run to its end: idle, at least one row, and the
// overall bar at the row count (a scan moves it there only after its last converter). A bench
// without converters never gets there; callers give up after their deadline.
bool ScanFinished(HWND dialog);

// Visible top-level windows of any process with this class and caption.
std::vector<HWND> TopLevelWindowsOfAnyProcess(const std::wstring& className,
                                              const std::wstring& caption);

// The device list of a dialog in any process: the texts travel through memory allocated in the
// list's process, as LVM_GETITEMTEXTW writes into the caller's buffer by pointer.
class RemoteListReader {
public:
    explicit RemoteListReader(HWND list);
    ~RemoteListReader();
    RemoteListReader(const RemoteListReader&) = delete;
    RemoteListReader& operator=(const RemoteListReader&) = delete;

    bool Ok() const { return m_remote != nullptr; }
    std::vector<std::vector<std::wstring>> Rows(int columns = 5) const;
    std::wstring Text(int row, int column) const;
    // Puts `marker` into every row's item data, which the program never sets: rows that a new
    // scan inserts carry 0, so a caller can tell the refilled list from the old one.
    bool MarkRows(LPARAM marker) const;
    // True when some row still carries `marker` or cannot be read; false for an empty list.
    bool AnyRowMarked(LPARAM marker) const;
    // Selects row `row` alone (focused too), as a click on it would.
    bool Select(int row) const;

private:
    // Copies `item` into the list's process, sends `message` with it and reads the item back.
    bool SendItem(UINT message, LVITEMW& item, WPARAM wParam = 0) const;

    HWND m_list;
    HANDLE m_process = nullptr;
    void* m_remote = nullptr;
};

// The file name field of a save dialog of any process (the edit "edt1" or the combo box "cmb13",
// wherever it sits among the dialog's windows) once it holds `offered`; null while none does.
HWND SaveDialogNameField(HWND saveDialog, const std::wstring& offered);

// What a click on "QV setzen" came to.
enum class SetClickOutcome {
    Rescanned,     // the rewrite and the scan after it have run to their end
    NotIdle,       // the dialog was busy or its list not complete: no click was made
    NoList,        // the list could not be reached in the program's process
    ClickRefused,  // the button did not take the click in time
    TimedOut,      // the list was not refilled and finished before the deadline
};

// Clicks "QV setzen" of a finished dialog in any process as a user would (BM_CLICK), then waits
// for the rewrite and its new scan to end: the dialog idle again with a list the new scan has
// filled to its end. The old rows are marked before the click, so the list as it was before can
// never pass for the new one however quickly the state is read. `eachLook`, if given, runs before
// every look at the state while waiting (e.g. to answer message boxes).
SetClickOutcome ClickSetAndWaitForRescan(HWND dialog, std::chrono::milliseconds deadline,
                                         const std::function<void()>& eachLook = {});

// A right-click on row `row` of a list view of this process, as the mouse makes it: the cursor is
// put on the row's first column and the right button's down and up messages are posted to the
// list. Posted, so the caller goes on while the list's thread handles the click (it may open a
// menu there). False when the row has no rectangle.
bool PostRightClickOnRow(HWND list, int row);

// The popup menu (class "#32768") that thread `threadId` of this process shows now, or null.
HWND ShownPopupMenu(DWORD threadId);
// The item texts of a shown popup menu of this process (through MN_GETHMENU).
std::vector<std::wstring> PopupMenuItemTexts(HWND menuWindow);
// Chooses the first item of a shown popup menu of this process by keys posted to it, which the
// menu's loop takes as typed keys: Down, then Enter, with the cursor put on the item first. True
// once the menu has gone. Whether the item was taken shows in what follows: a mouse move of
// another program on the shared display can take the highlight off the item between the keys.
bool ChooseFirstMenuItem(HWND menuWindow,
                         std::chrono::milliseconds deadline = std::chrono::seconds(60));
// Escape: the menu closes without a choice.
void PostCancelMenu(HWND menuWindow);

}  // namespace testsupport

#pragma once
// What the workflows (scan, rewrite, restore) see of their user: the device list, the two
// progress bars, message boxes, and the pause before each converter. The dialog implements it
// with window messages sent to its controls from the worker thread (CDialogDeviceView), the
// console program by passing its messages to standard error (CConsoleView); tests put a
// recording view in its place. Only the workflow's own thread calls it, never an identifying
// thread.
#include <cstdint>
#include <string>
#include <vector>

// A message box as shown (the console program: a line on standard error).
struct ShownMessage {
    std::wstring caption;
    std::wstring text;
    std::uint32_t style = 0;
};

class IDeviceView {
public:
    virtual ~IDeviceView() = default;

    // Device list (report view): rows are inserted at the end only. The workflows only write it;
    // what they work from comes back to them in the scan's result.
    virtual void DeleteAllItems() = 0;
    virtual void InsertItem(int row, const std::wstring& text) = 0;
    virtual void SetItemText(int row, int column, const std::wstring& text) = 0;

    // The overall bar counts converters, the device bar the steps within one converter.
    virtual void SetTotalRange(int lower, int upper) = 0;
    virtual void SetTotalPos(int position) = 0;
    virtual void SetDeviceRange(int lower, int upper) = 0;
    virtual void SetDevicePos(int position) = 0;

    // A message box owned by the dialog (the console program: a line on standard error);
    // returns once the user has closed it.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption,
                             std::uint32_t style) = 0;
    // The scan's pause before each converter; both programs' views really wait, so their
    // library traffic keeps the same pace.
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // True once the user has asked to close the dialog (the console program: Ctrl+C, Ctrl+Break
    // or a closed console window): a workflow then stops before its next converter instead of
    // keeping the user waiting for all of them. A converter already opened is always finished
    // and closed first.
    virtual bool CloseRequested() = 0;
};

// Shows `message` and keeps it with what the workflow returns.
inline void ShowAndKeep(IDeviceView& view, std::vector<ShownMessage>& kept, ShownMessage message) {
    view.ShowMessage(message.text, message.caption, message.style);
    kept.push_back(std::move(message));
}

#pragma once
// What the workflows (scan, rewrite, restore) see of their user: the converters found, row by
// row as typed events, the two progress bars, message boxes, and the pause before each
// converter. The dialog draws the rows into its list's cells (CListCellsView) with window
// messages sent to its controls from the worker thread, the console program passes only its
// messages on to standard error (CConsoleView); tests put a recording view in its place. Only
// the workflow's own thread calls it, never an identifying thread.
#include <cstdint>
#include <string>
#include <vector>

struct ScannedConverter;

// A message box as shown (the console program: a line on standard error).
struct ShownMessage {
    std::wstring caption;
    std::wstring text;
    std::uint32_t style = 0;
};

class IDeviceView {
public:
    virtual ~IDeviceView() = default;

    // The converters found, in row order: each event hands the converter as the scan has it so
    // far. What the workflows work from comes back to them in the scan's result; a front-end
    // without a list ignores these.
    // A scan begins: no converter is listed any more.
    virtual void ListCleared() {}
    // A converter's row is appended; only its index is known.
    virtual void ConverterAppended(const ScannedConverter&) {}
    // Its record, chip ID and port as read.
    virtual void ConverterRead(const ScannedConverter&) {}
    // Its device kind: identified (or failed to be), or known without asking the device.
    virtual void DeviceKindKnown(const ScannedConverter&) {}
    // A row the scan before listed, appended again as it was: nothing of it was read now.
    virtual void ConverterKept(const ScannedConverter&) {}

    // The overall bar counts converters, the device bar the steps within one converter; a
    // front-end without bars ignores them.
    virtual void SetTotalRange(int /*lower*/, int /*upper*/) {}
    virtual void SetTotalPos(int /*position*/) {}
    virtual void SetDeviceRange(int /*lower*/, int /*upper*/) {}
    virtual void SetDevicePos(int /*position*/) {}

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

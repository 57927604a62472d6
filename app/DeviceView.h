#pragma once
// What the device workflows (scan, later the rewrite) see of the main dialog: the device list,
// the two progress bars, message boxes owned by the dialog, and the pause between steps. The
// dialog implements it with window messages sent to its controls from the worker thread; tests
// put a recording view in its place.
#include <cstdint>
#include <string>

class IDeviceView {
public:
    virtual ~IDeviceView() = default;

    // Device list (report view): rows are inserted at the end only.
    virtual void DeleteAllItems() = 0;
    virtual void InsertItem(int row, const std::wstring& text) = 0;
    virtual void SetItemText(int row, int column, const std::wstring& text) = 0;
    virtual std::wstring GetItemText(int row, int column) = 0;
    virtual int GetItemCount() = 0;

    // The overall bar counts converters, the device bar the steps within one converter.
    virtual void SetTotalRange(int lower, int upper) = 0;
    virtual void SetTotalPos(int position) = 0;
    virtual void SetDeviceRange(int lower, int upper) = 0;
    virtual void SetDevicePos(int position) = 0;

    // A message box owned by the dialog; returns once the user has closed it.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption,
                             std::uint32_t style) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // True once the user has asked to close the dialog: a workflow then stops before its next
    // converter instead of keeping the user waiting for all of them. A converter already opened
    // is always finished and closed first.
    virtual bool CloseRequested() = 0;
};

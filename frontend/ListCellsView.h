#pragma once
// A device view whose list is a grid of text cells (the dialog's list control, the tests'
// recording list): it turns the scan's typed row events into the cells, in the order the list
// has always been filled, so a front-end only supplies the three cell operations.
#include <string>

#include "AnsiCodec.h"
#include "DeviceView.h"

class CListCellsView : public IDeviceView {
public:
    explicit CListCellsView(const IAnsiCodec& codec) : m_codec(codec) {}

    void ListCleared() final;
    void ConverterAppended(const ScannedConverter& converter) final;
    void ConverterRead(const ScannedConverter& converter) final;
    void DeviceKindKnown(const ScannedConverter& converter) final;
    void ConverterKept(const ScannedConverter& converter) final;

    // Rows are inserted at the end only.
    virtual void DeleteAllItems() = 0;
    virtual void InsertItem(int row, const std::wstring& text) = 0;
    virtual void SetItemText(int row, int column, const std::wstring& text) = 0;

private:
    const IAnsiCodec& m_codec;
};

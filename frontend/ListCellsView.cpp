#include "ListCellsView.h"

#include <cstddef>

#include "DeviceListCells.h"

void CListCellsView::ListCleared() {
    DeleteAllItems();
}

void CListCellsView::ConverterAppended(const ScannedConverter& converter) {
    InsertItem(converter.row, PortCell(converter));
}

void CListCellsView::ConverterRead(const ScannedConverter& converter) {
    if (!converter.record) return;
    SetItemText(converter.row, kColumnSerial, m_codec.Decode(converter.record->serialNumber));
    SetItemText(converter.row, kColumnDescription, m_codec.Decode(converter.record->description));
    if (converter.portAnswered) SetItemText(converter.row, kColumnPort, PortCell(converter));
}

void CListCellsView::DeviceKindKnown(const ScannedConverter& converter) {
    SetItemText(converter.row, kColumnRequiredDescription,
                RequiredDescriptionCell(converter, m_codec));
    SetItemText(converter.row, kColumnType, TypeCell(converter));
}

void CListCellsView::ConverterKept(const ScannedConverter& converter) {
    const ListRow row = DeviceListRow(converter, m_codec);
    InsertItem(converter.row, row[kColumnPort]);
    for (int column = kColumnType; column <= kColumnSerial; ++column) {
        const std::wstring& text = row[static_cast<std::size_t>(column)];
        if (!text.empty()) SetItemText(converter.row, column, text);
    }
}

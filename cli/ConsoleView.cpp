#include "ConsoleView.h"

#include <chrono>
#include <thread>

#include "DeviceScan.h"

namespace {

bool IsCell(const std::vector<ListRow>& list, int row, int column) {
    return row >= 0 && static_cast<std::size_t>(row) < list.size() && column >= 0 &&
           static_cast<std::size_t>(column) < ListRow{}.size();
}

}  // namespace

void CConsoleView::DeleteAllItems() {
    std::lock_guard lock(m_record.Lock());
    // The walk's list is cleared only by the scan that follows it.
    if (m_record.Phase() == RunPhase::Rewrite) m_record.SetPhase(RunPhase::ClosingScan);
    m_record.SetCurrentRow(-1);
    m_record.CurrentList().clear();
}

void CConsoleView::InsertItem(int row, const std::wstring& text) {
    std::lock_guard lock(m_record.Lock());
    std::vector<ListRow>& list = m_record.CurrentList();
    if (row < 0 || static_cast<std::size_t>(row) > list.size()) row = static_cast<int>(list.size());
    ListRow inserted;
    inserted[kColumnPort] = text;
    list.insert(list.begin() + row, inserted);
    // A scan inserts a converter's row as it takes the converter in hand; what it reports until
    // the next insert belongs to that converter.
    m_record.SetCurrentRow(row);
}

void CConsoleView::SetItemText(int row, int column, const std::wstring& text) {
    std::lock_guard lock(m_record.Lock());
    std::vector<ListRow>& list = m_record.CurrentList();
    if (IsCell(list, row, column)) list[static_cast<std::size_t>(row)][column] = text;
}

std::wstring CConsoleView::GetItemText(int row, int column) {
    std::lock_guard lock(m_record.Lock());
    const std::vector<ListRow>& list = m_record.CurrentList();
    if (!IsCell(list, row, column)) return {};
    return list[static_cast<std::size_t>(row)][column];
}

int CConsoleView::GetItemCount() {
    std::lock_guard lock(m_record.Lock());
    return static_cast<int>(m_record.CurrentList().size());
}

void CConsoleView::ShowMessage(const std::wstring& text, const std::wstring& caption,
                               std::uint32_t) {
    {
        std::lock_guard lock(m_record.Lock());
        m_record.AddMessage(caption, text);
    }
    if (m_sink) m_sink(caption, text);
}

void CConsoleView::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool CConsoleView::CloseRequested() {
    return m_interrupted.load();
}

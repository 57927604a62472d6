#pragma once
// The device view of the console program: keeps the list in the run record instead of showing
// it, notes each message box (and hands it on at once, for standard error), and answers the
// workflows' "stop?" from the interruption flag the console's Ctrl+C handler sets.
#include <atomic>
#include <functional>
#include <set>

#include "DeviceView.h"
#include "RunRecord.h"

class CConsoleView final : public IDeviceView {
public:
    using MessageSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;

    CConsoleView(CRunRecord& record, const std::atomic<bool>& interrupted, MessageSink sink)
        : m_record(record), m_interrupted(interrupted), m_sink(std::move(sink)) {}

    // The rewrite walk sees no required description on rows outside `rows`, so it leaves them
    // alone exactly as it leaves a converter whose device is not known.
    void LimitRewriteTo(std::set<int> rows) { m_rewriteRows = std::move(rows); }
    // The scan after the walk is left out (a probe has nothing to read back).
    void SkipClosingScan() { m_skipClosingScan = true; }

    void DeleteAllItems() override;
    void InsertItem(int row, const std::wstring& text) override;
    void SetItemText(int row, int column, const std::wstring& text) override;
    std::wstring GetItemText(int row, int column) override;
    int GetItemCount() override;
    void SetTotalRange(int, int) override {}
    void SetTotalPos(int position) override;
    void SetDeviceRange(int, int) override {}
    void SetDevicePos(int) override {}
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override;
    void Sleep(std::uint32_t) override {}
    bool CloseRequested() override;

private:
    CRunRecord& m_record;
    const std::atomic<bool>& m_interrupted;
    MessageSink m_sink;
    std::optional<std::set<int>> m_rewriteRows;
    bool m_skipClosingScan = false;
};

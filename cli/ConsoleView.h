#pragma once
// The device view of the console program: keeps the list in the run record instead of showing
// it, notes each message box (and hands it on at once, for standard error), and answers the
// workflows' "stop?" from the interruption flag the console's Ctrl+C handler sets.
#include <atomic>
#include <functional>

#include "DeviceView.h"
#include "RunRecord.h"

class CConsoleView final : public IDeviceView {
public:
    using MessageSink = std::function<void(const std::wstring& caption, const std::wstring& text)>;

    CConsoleView(CRunRecord& record, const std::atomic<bool>& interrupted, MessageSink sink)
        : m_record(record), m_interrupted(interrupted), m_sink(std::move(sink)) {}

    void DeleteAllItems() override;
    void InsertItem(int row, const std::wstring& text) override;
    void SetItemText(int row, int column, const std::wstring& text) override;
    std::wstring GetItemText(int row, int column) override;
    int GetItemCount() override;
    void SetTotalRange(int, int) override {}
    void SetTotalPos(int) override {}
    void SetDeviceRange(int, int) override {}
    void SetDevicePos(int) override {}
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override;
    // The scan's pause before each converter, as the dialog makes it: the libraries see the
    // same traffic from both programs.
    void Sleep(std::uint32_t milliseconds) override;
    bool CloseRequested() override;

private:
    CRunRecord& m_record;
    const std::atomic<bool>& m_interrupted;
    MessageSink m_sink;
};

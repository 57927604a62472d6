#pragma once
// A device view that keeps what the workflows did to it: the list as it stands, every bar
// movement in order, every message box and pause.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AnsiCodec.h"
#include "ListCellsView.h"

struct MessageBoxRecord {
    std::wstring text;
    std::wstring caption;
    std::uint32_t style = 0;
    bool operator==(const MessageBoxRecord&) const = default;
};

// The box the workflows show when a converter library call fails.
inline MessageBoxRecord FtError(const wchar_t* text) {
    return {text, L"FT-Fehler", 0x40010};
}

class RecordingView : public CListCellsView {
public:
    static constexpr int kColumns = 5;

    RecordingView() : CListCellsView(m_codec) {}
    using Row = std::vector<std::wstring>;

    void DeleteAllItems() override;
    void InsertItem(int row, const std::wstring& text) override;
    void SetItemText(int row, int column, const std::wstring& text) override;
    // What the list shows; no workflow asks, tests do.
    std::wstring GetItemText(int row, int column);
    int GetItemCount() {
        NoteThread();
        return static_cast<int>(rows.size());
    }
    void SetTotalRange(int lower, int upper) override;
    void SetTotalPos(int position) override;
    void SetDeviceRange(int lower, int upper) override;
    void SetDevicePos(int position) override;
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool CloseRequested() override {
        NoteThread();
        return closeRequested;
    }

    // The device bar's positions, one list per converter turn (a turn starts where the overall
    // bar is set to a converter's index).
    // Only calls from index `firstCall` up to (not including) `endCall` count.
    std::vector<std::vector<int>> DeviceStepsPerTurn(std::size_t firstCall = 0,
                                                     std::size_t endCall = SIZE_MAX) const;

    std::vector<Row> rows;
    std::vector<std::pair<int, int>> totalRanges;
    std::vector<std::pair<int, int>> deviceRanges;
    std::vector<int> totalPositions;
    std::vector<int> devicePositions;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<std::uint32_t> sleeps;
    // Every call in order, e.g. "sleep 50", "insert 0", "text 0 4", "device 3", "box".
    std::vector<std::string> calls;
    int deleteAllCount = 0;
    // Inserts anywhere but at the end, and texts for rows or columns that do not exist.
    int misplacedWrites = 0;
    // Calls from another thread than the first caller's: only the workflow's thread may call.
    int callsFromOtherThreads = 0;
    bool closeRequested = false;
    // Called after each device-bar move, with the position (to act in the middle of a scan).
    std::function<void(int)> onDevicePos;
    // Called after the list is emptied (a scan begins).
    std::function<void()> onDeleteAll;
    // Called after a cell's text is set.
    std::function<void(int row, int column)> onItemText;

private:
    void NoteThread();
    std::thread::id m_firstCaller;
    // The codec every workflow test runs with, so the cells read as the dialog's would.
    CLatin1Codec m_codec;
};

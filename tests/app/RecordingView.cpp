/*
 * Stands in for the dialog by writing down what is done to it. Setters note the calling thread,
 * append to a typed history or the row table, and add a line to one ordered text log; hooks run
 * last, so they see the new state. Wrong rows or columns are counted rather than thrown, which
 * lets a workflow run on. DeviceStepsPerTurn later rebuilds the bar movements from the log.
 */
#include "RecordingView.h"

void RecordingView::DeleteAllItems() {
    NoteThread();
    ++deleteAllCount;
    rows.clear();
    calls.push_back("delete all");
    if (onDeleteAll) onDeleteAll();
}

void RecordingView::InsertItem(int row, const std::wstring& text) {
    NoteThread();
    calls.push_back("insert " + std::to_string(row));
    // Rows are accepted at the end alone: with two rows present, just row 2 fits. A refused insert
    // is still in the log, as that was written first.
    if (row != static_cast<int>(rows.size())) {
        ++misplacedWrites;
        return;
    }
    // The row gets all its columns now, so SetItemText can index them later.
    Row newRow(kColumns);
    newRow[0] = text;
    rows.push_back(std::move(newRow));
}

void RecordingView::SetItemText(int row, int column, const std::wstring& text) {
    NoteThread();
    calls.push_back("text " + std::to_string(row) + " " + std::to_string(column));
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column >= kColumns) {
        ++misplacedWrites;
        return;
    }
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    if (onItemText) onItemText(row, column);
}

std::wstring RecordingView::GetItemText(int row, int column) {
    NoteThread();
    // A bad read returns an empty text and isn't counted as misplaced.
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column >= kColumns) {
        return {};
    }
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void RecordingView::SetTotalRange(int lower, int upper) {
    NoteThread();
    totalRanges.emplace_back(lower, upper);
    calls.push_back("total range");
}

void RecordingView::SetTotalPos(int position) {
    NoteThread();
    totalPositions.push_back(position);
    calls.push_back("total " + std::to_string(position));
}

void RecordingView::SetDeviceRange(int lower, int upper) {
    NoteThread();
    deviceRanges.emplace_back(lower, upper);
    calls.push_back("device range");
}

void RecordingView::SetDevicePos(int position) {
    NoteThread();
    devicePositions.push_back(position);
    calls.push_back("device " + std::to_string(position));
    if (onDevicePos) onDevicePos(position);
}

void RecordingView::ShowMessage(const std::wstring& text, const std::wstring& caption,
                                std::uint32_t style) {
    NoteThread();
    messageBoxes.push_back({text, caption, style});
    calls.push_back("box");
}

void RecordingView::Sleep(std::uint32_t milliseconds) {
    NoteThread();
    sleeps.push_back(milliseconds);
    calls.push_back("sleep " + std::to_string(milliseconds));
}

// For example, "total 0", "device 1", "device 2", "total 1", "device 5", "total 2" gives {1, 2}
// and {5}. Device moves before the first "total" are dropped, and an empty turn in the middle is
// kept.
std::vector<std::vector<int>> RecordingView::DeviceStepsPerTurn(std::size_t firstCall,
                                                                std::size_t endCall) const {
    std::vector<std::vector<int>> turns;
    bool inTurn = false;
    for (std::size_t index = firstCall; index < endCall && index < calls.size(); ++index) {
        const std::string& call = calls[index];
        // The range calls share these prefixes but carry no number; "device range" would make
        // std::stoi throw.
        if (call.starts_with("total ") && call != "total range") {
            turns.emplace_back();
            inTurn = true;
        } else if (inTurn && call.starts_with("device ") && call != "device range") {
            turns.back().push_back(std::stoi(call.substr(7)));
        }
    }
    // The overall bar's final move to the count opens no turn of its own.
    if (!turns.empty() && turns.back().empty()) turns.pop_back();
    return turns;
}

void RecordingView::NoteThread() {
    const std::thread::id caller = std::this_thread::get_id();
    // A default id means no caller yet. The first caller stays the reference for the object's
    // lifetime, and a test's own GetItemText or GetItemCount counts as a call too.
    if (m_firstCaller == std::thread::id()) m_firstCaller = caller;
    if (caller != m_firstCaller) ++callsFromOtherThreads;
}

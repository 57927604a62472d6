#pragma once
// The journal file in the user's local application data folder,
// %LOCALAPPDATA%\Pelvaro\Protokoll\pelvaro-protokoll.jsonl: each line appended and flushed to
// the disk (FlushFileBuffers) before the call returns.
#include <memory>
#include <string>

#include "JournalStore.h"

class CWin32JournalStore final : public IJournalStore {
public:
    // `folder` empty: the local application data folder could not be found, and every append
    // and every reading fails with that.
    explicit CWin32JournalStore(std::wstring folder) : m_folder(std::move(folder)) {}

    bool AppendLine(std::string_view line, JournalProblem& problem) override;
    bool ReadAll(std::string& text, JournalProblem& problem) const override;
    bool ReadPieces(const std::function<void(std::string_view)>& piece,
                    JournalProblem& problem) const override;
    std::wstring Folder() const override { return m_folder; }

private:
    std::wstring m_folder;
};

// The store in %LOCALAPPDATA%\Pelvaro\Protokoll, found with SHGetKnownFolderPath.
std::unique_ptr<IJournalStore> MakeUserJournalStore();

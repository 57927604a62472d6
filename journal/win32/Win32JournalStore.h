#pragma once
// The journal file in the user's local application data folder,
// %LOCALAPPDATA%\Pelvaro\Protokoll\pelvaro-protokoll.jsonl: each line appended and flushed to
// the disk (FlushFileBuffers) before the call returns.
#include <memory>
#include <string>

#include "JournalStore.h"

class CWin32JournalStore final : public IJournalStore {
public:
    // `folder` empty: the local application data folder could not be found; `folderProblem`
    // then says why, and every append and every reading fails with it.
    CWin32JournalStore(std::wstring folder, std::wstring folderProblem)
        : m_folder(std::move(folder)), m_folderProblem(std::move(folderProblem)) {}

    bool AppendLine(std::string_view line, std::wstring& problem) override;
    bool ReadAll(std::string& text, std::wstring& problem) const override;
    bool ReadPieces(const std::function<void(std::string_view)>& piece,
                    std::wstring& problem) const override;
    std::wstring Folder() const override { return m_folder; }

private:
    std::wstring m_folder;
    std::wstring m_folderProblem;
};

// The store in %LOCALAPPDATA%\Pelvaro\Protokoll, found with SHGetKnownFolderPath.
std::unique_ptr<IJournalStore> MakeUserJournalStore();

// "Systemfehler 5: <the system's text>".
std::wstring SystemErrorText(unsigned long error);

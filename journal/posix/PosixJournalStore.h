#pragma once
// The journal file in a folder of the native build's file system (native tests): each line
// appended with write() and on the disk (fsync) before the call returns; a file or folder it
// makes has its name put on the disk too (fsync of the folder holding it).
#include <filesystem>

#include "JournalStore.h"

class CPosixJournalStore final : public IJournalStore {
public:
    explicit CPosixJournalStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    bool AppendLine(std::string_view line, JournalProblem& problem) override;
    bool ReadAll(std::string& text, JournalProblem& problem) const override;
    bool ReadPieces(const std::function<void(std::string_view)>& piece,
                    JournalProblem& problem) const override;
    std::wstring Folder() const override { return m_folder.wstring(); }

private:
    std::filesystem::path m_folder;
};

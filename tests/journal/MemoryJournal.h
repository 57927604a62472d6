#pragma once
// A journal for tests: the real line format and reader over a store held in memory, which a
// test can make refuse its appends and its reads, each with a cause of its own.
#include <string>

#include "FileJournal.h"
#include "JournalStore.h"

class CMemoryJournalStore final : public IJournalStore {
public:
    // A full disk, and a connection lost while reading, as Windows gives them. Their path names
    // neither the folder nor the file, so a test sees where a message names those itself.
    static inline const JournalProblem kAppendProblem{JournalFailure::WriteFile,
                                                      SystemError::Windows(112), L"T:\\Voll"};
    static inline const JournalProblem kReadProblem{JournalFailure::ReadFile,
                                                    SystemError::Windows(64), L"T:\\Getrennt"};

    bool AppendLine(std::string_view line, JournalProblem& problem) override {
        ++appendCalls;
        if (failAppends) {
            problem = kAppendProblem;
            return false;
        }
        text.append(line);
        if (onAppend) onAppend();
        return true;
    }
    bool ReadAll(std::string& contents, JournalProblem& problem) const override {
        if (failReads) {
            problem = kReadProblem;
            return false;
        }
        contents = text;
        return true;
    }
    // With `pieceSize` set, the text is handed over in pieces of that many bytes, as a store that
    // reads a large file in parts does.
    bool ReadPieces(const std::function<void(std::string_view)>& piece,
                    JournalProblem& problem) const override {
        if (pieceSize == 0) return IJournalStore::ReadPieces(piece, problem);
        if (failReads) {
            problem = kReadProblem;
            return false;
        }
        for (std::size_t at = 0; at < text.size(); at += pieceSize)
            piece(std::string_view(text).substr(at, pieceSize));
        return true;
    }
    std::wstring Folder() const override { return L"C:\\Test\\Pelvaro\\Protokoll"; }

    std::string text;
    bool failAppends = false;
    bool failReads = false;
    std::size_t pieceSize = 0;
    int appendCalls = 0;
    std::function<void()> onAppend;
};

struct MemoryJournal {
    MemoryJournal() : journal(store, "pelvaro-test", "1.0.0") {}

    std::vector<JournalRecord> Records() const {
        std::vector<JournalRecord> records;
        JournalProblem problem;
        journal.ReadAll(records, problem);
        return records;
    }

    CMemoryJournalStore store;
    CFileJournal journal;
};

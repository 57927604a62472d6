#pragma once
// A journal for tests: the real line format and reader over a store held in memory, which a
// test can make refuse its appends.
#include <string>

#include "FileJournal.h"
#include "JournalStore.h"

class CMemoryJournalStore final : public IJournalStore {
public:
    bool AppendLine(std::string_view line, std::wstring& problem) override {
        ++appendCalls;
        if (failAppends) {
            problem = L"Testfehler";
            return false;
        }
        text.append(line);
        if (onAppend) onAppend();
        return true;
    }
    bool ReadAll(std::string& contents, std::wstring& problem) const override {
        if (failReads) {
            problem = L"Testfehler beim Lesen";
            return false;
        }
        contents = text;
        return true;
    }
    // With `pieceSize` set, the text is handed over in pieces of that many bytes, as a store that
    // reads a large file in parts does.
    bool ReadPieces(const std::function<void(std::string_view)>& piece,
                    std::wstring& problem) const override {
        if (pieceSize == 0) return IJournalStore::ReadPieces(piece, problem);
        if (failReads) {
            problem = L"Testfehler beim Lesen";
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
        std::wstring problem;
        journal.ReadAll(records, problem);
        return records;
    }

    CMemoryJournalStore store;
    CFileJournal journal;
};

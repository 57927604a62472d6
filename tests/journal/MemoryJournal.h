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
    std::wstring Folder() const override { return L"C:\\Test\\Pelvaro\\Protokoll"; }

    std::string text;
    bool failAppends = false;
    bool failReads = false;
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

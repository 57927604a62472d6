#pragma once
// Where the journal's lines go: a file in a folder, appended to and flushed to the disk line by
// line. The platform's file calls sit behind this seam.
#include <functional>
#include <string>
#include <string_view>

#include "JournalProblem.h"

class IJournalStore {
public:
    virtual ~IJournalStore() = default;
    // Creates the folder if need be and appends `line` (which ends in '\n'); returns once the
    // bytes are on the disk. False with the cause (with the system's error) otherwise.
    virtual bool AppendLine(std::string_view line, JournalProblem& problem) = 0;
    // The whole file; empty when it does not exist yet.
    virtual bool ReadAll(std::string& text, JournalProblem& problem) const = 0;
    // The file in pieces of any size, in order, each handed to `piece` as it is read, so a large
    // journal is never held whole. Stores that can read in pieces do; the rest read it whole.
    virtual bool ReadPieces(const std::function<void(std::string_view)>& piece,
                            JournalProblem& problem) const {
        std::string text;
        if (!ReadAll(text, problem)) return false;
        piece(text);
        return true;
    }
    virtual std::wstring Folder() const = 0;
};

// The journal file's name inside its folder.
inline constexpr const wchar_t* kJournalFileName = L"pelvaro-protokoll.jsonl";

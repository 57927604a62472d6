#pragma once
// Why the journal could not be written or read, as data: what failed, the system's error number
// and the file or folder. The words for people are written at the edge, from one table
// (app/JournalProblemTexts.h).
#include <cstddef>
#include <cstdint>
#include <string>

enum class JournalFailure : std::uint8_t {
    MakeFolder,             // a folder on the way to the journal could not be made
    FolderIsAFile,          // a file stands where the journal's folder belongs
    SyncFolder,             // a folder's new entry could not be put on the disk
    OpenFile,               // the journal file could not be opened to append to it
    OpenFileToRead,         // the journal file is there but could not be opened to read it
    WriteFile,              // a line could not be written
    FlushFile,              // a line written could not be put on the disk
    ReadFile,               // the journal file could not be read
    NoUserDataFolder,       // the user's local application data folder is not to be found
    EntryWouldNotReadBack,  // an entry would not read back as it is: no record to program on
    TooLargeToShow,         // too large to hold for the journal window
    Count                   // not a failure: the number of rows the word table must have
};

// The system's error number: errno, or a Windows error (GetLastError); none where the failure
// is not the system's.
struct SystemError {
    enum class Kind : std::uint8_t { None, Errno, Windows };
    Kind kind = Kind::None;
    unsigned long code = 0;

    static SystemError Errno(int error) { return {Kind::Errno, static_cast<unsigned long>(error)}; }
    static SystemError Windows(unsigned long error) { return {Kind::Windows, error}; }
    bool operator==(const SystemError&) const = default;
};

struct JournalProblem {
    JournalFailure failure = JournalFailure::ReadFile;
    SystemError error;
    std::wstring path;  // the file or folder as the system names it; empty where none is named
    bool operator==(const JournalProblem&) const = default;
};

// pelvaro-line-journal FILE ID-PREFIX FIRST-CHIP-ID ENTRIES: appends a station's journal of
// ENTRIES rewrites with their outcomes to FILE (LineJournal.h), for the line's end-to-end tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LineJournal.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE ID-PREFIX FIRST-CHIP-ID ENTRIES\n", argv[0]);
        return 2;
    }
    LineJournalShape shape;
    shape.idPrefix = argv[2];
    shape.firstChipId = static_cast<std::uint32_t>(std::stoul(argv[3], nullptr, 0));
    shape.entries = std::stoi(argv[4]);
    if (!AppendLineJournal(argv[1], shape)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

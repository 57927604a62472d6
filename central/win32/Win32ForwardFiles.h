#pragma once
// The files beside a journal that forwarding keeps (Windows): the mark of how far the journal
// went to the line's database, replaced whole (a new file, flushed, moved over the old with
// write-through), and the journal's own id, made once and never changed.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "JournalForwarding.h"

class CWin32ForwardMarks final : public IForwardMarkStore {
public:
    explicit CWin32ForwardMarks(std::filesystem::path folder);

    bool Load(ForwardMark& mark) override;
    bool Save(const ForwardMark& mark) override;
    const std::optional<ForwardFileProblem>& Problem() const { return m_problem; }

private:
    std::filesystem::path m_file;
    std::optional<ForwardFileProblem> m_problem;
};

// The id of the journal in `folder`, made with the first forwarding; nothing with `problem` set
// when it can neither be read nor made (a file that holds no id is never replaced).
std::optional<std::string> JournalIdIn(const std::filesystem::path& folder,
                                       std::optional<ForwardFileProblem>& problem);

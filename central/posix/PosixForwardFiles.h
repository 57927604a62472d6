#pragma once
// The files beside a journal that forwarding keeps (Linux): the mark of how far the journal went
// to the line's database, replaced whole (a new file, put on the disk, renamed over the old, the
// folder put on the disk), and the journal's own id, made once and never changed.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "JournalForwarding.h"

class CPosixForwardFiles final : public IForwardFiles {
public:
    explicit CPosixForwardFiles(std::filesystem::path folder);

    bool Load(ForwardMark& mark) override;
    bool Save(const ForwardMark& mark) override;
    std::optional<ForwardFileProblem> Problem() const override { return m_problem; }
    std::optional<std::string> JournalId(std::optional<ForwardFileProblem>& problem) override;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::optional<ForwardFileProblem> m_problem;
};

// The id of the journal in `folder`, made with the first forwarding; nothing with `problem` set
// when it can neither be read nor made (a file that holds no id is a problem too, never
// replaced: the lines sent under it would be sent again under another).
std::optional<std::string> JournalIdIn(const std::filesystem::path& folder,
                                       std::optional<ForwardFileProblem>& problem);

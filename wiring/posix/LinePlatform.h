#pragma once
// The line's platform on Linux: the settings in /etc/pelvaro and the user's configuration
// folder, the files beside the user's journal, the host's name.
#include <filesystem>
#include <string>

#include "LineForwarding.h"
#include "PosixForwardFiles.h"

class CPosixLinePlatform final : public ILinePlatform {
public:
    explicit CPosixLinePlatform(const std::filesystem::path& journalFolder)
        : m_files(journalFolder) {}

    CentralSettingsRead ReadSettings() override;
    IForwardFiles& ForwardFiles() override { return m_files; }
    std::string ComputerName() override;
    // Linux keeps no protected password: a file only its owner reads takes its place.
    std::optional<SettingsSourceProblem> StorePassword(const std::string& password,
                                                       bool forThePc) override;

private:
    CPosixForwardFiles m_files;
};

#pragma once
// The line's platform on Windows: the settings under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER
// \Software\Pelvaro, the files beside the user's journal, the computer's name.
#include <filesystem>
#include <string>

#include "LineForwarding.h"
#include "Win32ForwardFiles.h"

class CWin32LinePlatform final : public ILinePlatform {
public:
    explicit CWin32LinePlatform(const std::filesystem::path& journalFolder)
        : m_files(journalFolder) {}

    CentralSettingsRead ReadSettings() override;
    IForwardFiles& ForwardFiles() override { return m_files; }
    std::string ComputerName() override;
    std::optional<SettingsSourceProblem> StorePassword(const std::string& password,
                                                       bool forThePc) override;

private:
    CWin32ForwardFiles m_files;
};

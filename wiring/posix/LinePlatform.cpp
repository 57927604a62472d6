#include "LinePlatform.h"

#include <unistd.h>

#include <array>

#include "PosixCentralSettings.h"

CentralSettingsRead CPosixLinePlatform::ReadSettings() {
    return ReadCentralSettings();
}

std::string CPosixLinePlatform::ComputerName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return "unbekannt";
    return std::string(name.data());
}

std::optional<SettingsSourceProblem> CPosixLinePlatform::StorePassword(const std::string&, bool) {
    return SettingsSourceProblem{SettingsSourceFault::PasswordNotKept, {}, {}, {}};
}

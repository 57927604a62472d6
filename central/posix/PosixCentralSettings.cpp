/*
 * Reads two settings files, the PC's and then the user's, parses each on its own and merges them
 * only when both were read without a problem. When the merged settings name a password file, its
 * first line is read as well, but only after the opened file has passed checks on its kind, owner
 * and mode. The first problem ends the reading: it is left in the result, whose settings are then
 * as empty as a new CentralSettings.
 */
#include "PosixCentralSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "ConnectionString.h"
#include "UniqueFd.h"

namespace {

// Far longer than any settings file or password: more is no file of ours, and is not read.
constexpr std::size_t kLongestFile = 64 * 1024;

// Only an absolute path from the environment counts: an unset, empty or relative value gives the
// fallback, so the folder never depends on the directory the program was started in.
std::filesystem::path FromVariable(const char* name, const std::filesystem::path& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value == '/' ? std::filesystem::path(value) : fallback;
}

// The first variable holding an absolute path wins, and an empty or relative one is passed over as
// if unset. The first names the folder itself, the others only its parent: with just HOME=/home/x
// set the result is /home/x/.config/pelvaro. An empty path makes the caller skip the user's file.
std::filesystem::path UserSettingsFolder() {
    if (const char* chosen = std::getenv("PELVARO_USER_SETTINGS_DIR");
        chosen != nullptr && *chosen == '/')
        return chosen;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
        return std::filesystem::path(config) / "pelvaro";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        return std::filesystem::path(home) / ".config" / "pelvaro";
    return {};
}

// The file's bytes; nothing with errno when it cannot be opened or read.
std::optional<std::string> ReadFileText(int descriptor) {
    std::string text;
    std::array<char, 4096> buffer{};
    // The limit is tested before each read, so a file of exactly 65536 bytes still gets the read
    // that returns 0 and is accepted, while one byte more ends the loop with EFBIG.
    while (text.size() <= kLongestFile) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    errno = EFBIG;
    return std::nullopt;
}

// One settings file into `read`; false when it stops the reading.
bool ReadOneFile(const std::filesystem::path& path, CentralSettings& settings,
                 CentralSettingsRead& read) {
    posix::UniqueFd descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist either.
        // `settings` then stays as it was passed in.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        read.sourceProblem = SettingsSourceProblem{
            SettingsSourceFault::Unreadable, path.string(), {}, SystemError::Errno(errno)};
        return false;
    }
    const std::optional<std::string> text = ReadFileText(descriptor.Get());
    if (!text) {
        read.sourceProblem = SettingsSourceProblem{
            SettingsSourceFault::Unreadable, path.string(), {}, SystemError::Errno(errno)};
        return false;
    }
    SettingsRead parsed = ParseSettingsFile(*text, path.string());
    if (parsed.problem) {
        read.settingsProblem = parsed.problem;
        return false;
    }
    settings = std::move(parsed.settings);
    return true;
}

}  // namespace

CentralSettingsRead ReadCentralSettings() {
    CentralSettingsRead read;
    CentralSettings machine;
    CentralSettings user;
    const std::filesystem::path machineFile =
        FromVariable("PELVARO_SETTINGS_DIR", "/etc/pelvaro") / "pelvaro.conf";
    if (!ReadOneFile(machineFile, machine, read)) return read;
    if (const std::filesystem::path folder = UserSettingsFolder(); !folder.empty())
        if (!ReadOneFile(folder / "pelvaro.conf", user, read)) return read;
    read.settings = MergeSettings(machine, user);
    if (!read.settings.passwordFile.empty()) {
        read.password = ReadPasswordFile(read.settings.passwordFile, read.sourceProblem);
        // Settings whose password could not be read are dropped, in line with the early returns
        // above: a result with a problem carries no settings.
        if (read.sourceProblem) read.settings = {};
    }
    return read;
}

std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file,
                                            std::optional<SettingsSourceProblem>& problem) {
    problem.reset();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    posix::UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!descriptor.IsOpen()) {
        problem = SettingsSourceProblem{
            SettingsSourceFault::PasswordFileMissing, file.string(), {}, SystemError::Errno(errno)};
        return std::nullopt;
    }
    // Checked on the file opened, not on its name: nothing can be swapped in between.
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0) {
        problem = SettingsSourceProblem{
            SettingsSourceFault::PasswordFileMissing, file.string(), {}, SystemError::Errno(errno)};
        return std::nullopt;
    }
    // Any permission bit for group or others is enough to refuse the file: 0600 and 0400 pass,
    // 0640 does not.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem =
            SettingsSourceProblem{SettingsSourceFault::PasswordFileOpen, file.string(), {}, {}};
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadFileText(descriptor.Get());
    if (!text) {
        problem = SettingsSourceProblem{
            SettingsSourceFault::PasswordFileMissing, file.string(), {}, SystemError::Errno(errno)};
        return std::nullopt;
    }
    // Without a newline, find gives npos and the whole text is taken. "abc\r\nnote" becomes
    // "abc\r" here and "abc" after the next line; spaces stay part of the password.
    std::string password = text->substr(0, text->find('\n'));
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        problem =
            SettingsSourceProblem{SettingsSourceFault::PasswordFileEmpty, file.string(), {}, {}};
        return std::nullopt;
    }
    if (!PlainConnectionValue(password)) {
        problem =
            SettingsSourceProblem{SettingsSourceFault::PasswordNotPlain, file.string(), {}, {}};
        return std::nullopt;
    }
    return password;
}

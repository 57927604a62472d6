/*
 * Reads settings from the same key path below two registry roots, first the PC's and then the
 * user's, and merges them once both were read. Text values are turned into UTF-8 and passed on one
 * by one, while the password is a binary value that DPAPI opens and that is checked before it is
 * accepted. The first problem ends the reading and leaves the result without settings or password.
 * Storing goes the other way, checking, protecting and then writing the password, with the same
 * path and registry view, so reading finds what was written.
 */
#include "Win32CentralSettings.h"

#include <wincrypt.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ConnectionString.h"

namespace {

constexpr const wchar_t* kDefaultKey = L"Software\\Pelvaro";
// The values read as settings in one loop. The password is left out because it is binary and has
// to be opened first.
constexpr const wchar_t* kSettingNames[] = {L"Zentrale", L"Station", L"Pflicht"};
constexpr const wchar_t* kPasswordValue = L"Passwort";

// The settings are kept as UTF-8, as the files hold them on Linux.
std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures, the second fills the string. The length is passed in, so no
    // closing zero is counted: L"ja" gives a size of 2. A size of 0 is a failure and gives an
    // empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              size, nullptr, nullptr);
    return utf8;
}

// Closes the key on every way out of the function that opened it; a key never opened stays null
// and is left alone. It must not be copied, or both copies would close the same handle.
struct KeyOwner {
    HKEY key = nullptr;
    ~KeyOwner() {
        if (key != nullptr) ::RegCloseKey(key);
    }
};

// The path below a root, without the root's name. Reading and storing both take it from here, so a
// key chosen by the variable holds for both; an empty variable counts as unset.
std::wstring SettingsKeyPath() {
    const wchar_t* chosen = _wgetenv(L"PELVARO_SETTINGS_KEY");
    return chosen != nullptr && *chosen != L'\0' ? chosen : kDefaultKey;
}

// For messages only. Any root but HKEY_LOCAL_MACHINE is shown as HKEY_CURRENT_USER, so a third
// root would need its own case.
std::string KeyName(HKEY root, const std::wstring& path) {
    return (root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") +
           Utf8FromWide(path);
}

// One value's bytes and type; false with the error when it is not there or not readable.
bool ReadValue(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& bytes,
               LSTATUS& status) {
    DWORD size = 0;
    // Without a buffer this call gives only the type and size. A value that is not there shows up
    // here as ERROR_FILE_NOT_FOUND, which ReadRoot takes as not set.
    status = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return false;
    bytes.assign(size, 0);
    status = ::RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
    if (status != ERROR_SUCCESS) return false;
    // The second call puts the number of bytes it really stored into `size`; if the value became
    // shorter between the calls, the unused zeros are cut off.
    bytes.resize(size);
    return true;
}

// A REG_SZ's text without the zero the registry may or may not keep.
std::wstring TextOf(const std::vector<BYTE>& bytes) {
    // The division drops an odd last byte. L"ja" kept with its zero is 6 bytes and gives 3
    // characters, the last of which the loop below removes; kept without it, it is 4 bytes and
    // gives 2.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<std::string> Unprotect(const std::vector<BYTE>& blob, DWORD& error) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt that nobody may be
    // there to answer. `error` is set only on failure.
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    // Copied by length, as the buffer has no closing zero. Windows allocated it, so LocalFree must
    // release it, and it is wiped before that because freed memory would still hold the password.
    std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return password;
}

// One root's settings into `settings`; false when it stops the reading.
bool ReadRoot(HKEY root, CentralSettings& settings, std::optional<std::string>& password,
              CentralSettingsRead& read) {
    const std::wstring path = SettingsKeyPath();
    KeyOwner owner;
    // KEY_WOW64_64KEY makes a 32-bit program read the same view of the registry as a 64-bit one;
    // otherwise HKEY_LOCAL_MACHINE\Software would be redirected. StoreProtectedPassword passes the
    // same flag and has to keep doing so.
    const LSTATUS opened =
        ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &owner.key);
    // A root without the key has no settings, which is no problem; the other root may have them.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    const std::string keyName = KeyName(root, path);
    if (opened != ERROR_SUCCESS) {
        read.sourceProblem =
            SettingsSourceProblem{SettingsSourceFault::Unreadable,
                                  keyName,
                                  {},
                                  SystemError::Windows(static_cast<unsigned long>(opened))};
        return false;
    }
    for (const wchar_t* name : kSettingNames) {
        DWORD type = 0;
        std::vector<BYTE> bytes;
        LSTATUS status = ERROR_SUCCESS;
        if (!ReadValue(owner.key, name, type, bytes, status)) {
            // Each value is optional on its own; only one that is there but cannot be read stops
            // the reading.
            if (status == ERROR_FILE_NOT_FOUND) continue;
            read.sourceProblem =
                SettingsSourceProblem{SettingsSourceFault::Unreadable, keyName, Utf8FromWide(name),
                                      SystemError::Windows(static_cast<unsigned long>(status))};
            return false;
        }
        std::string value;
        // A REG_EXPAND_SZ is taken as stored: RegQueryValueExW does not expand the variables in
        // it.
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            value = Utf8FromWide(TextOf(bytes));
        } else if (type == REG_DWORD && bytes.size() == sizeof(DWORD) &&
                   std::wstring(name) == L"Pflicht") {
            // A switch may also be kept as a number and is turned into the word used for text: 0
            // gives "nein", 1 or any other number "ja". A number under another name falls through
            // to WrongType.
            DWORD number = 0;
            std::memcpy(&number, bytes.data(), sizeof number);
            value = number != 0 ? "ja" : "nein";
        } else {
            read.sourceProblem = SettingsSourceProblem{
                SettingsSourceFault::WrongType, keyName, Utf8FromWide(name), {}};
            return false;
        }
        if (auto problem = SetFromRegistryValue(settings, Utf8FromWide(name), value, keyName)) {
            read.settingsProblem = problem;
            return false;
        }
    }
    DWORD type = 0;
    std::vector<BYTE> blob;
    LSTATUS status = ERROR_SUCCESS;
    if (ReadValue(owner.key, kPasswordValue, type, blob, status)) {
        DWORD error = 0;
        // The type is checked before DPAPI sees the bytes, so a password typed in as plain text is
        // reported as the wrong type and not as one that could not be opened.
        if (type != REG_BINARY) {
            read.sourceProblem =
                SettingsSourceProblem{SettingsSourceFault::WrongType, keyName, "Passwort", {}};
            return false;
        }
        password = Unprotect(blob, error);
        if (!password) {
            read.sourceProblem =
                SettingsSourceProblem{SettingsSourceFault::PasswordNotOpened, keyName, "Passwort",
                                      SystemError::Windows(error)};
            return false;
        }
        if (!PlainConnectionValue(*password)) {
            read.sourceProblem = SettingsSourceProblem{
                SettingsSourceFault::PasswordNotPlain, keyName, "Passwort", {}};
            // The caller's variable already holds the refused password at this point, so it is
            // emptied before leaving.
            password.reset();
            return false;
        }
    }
    return true;
}

}  // namespace

CentralSettingsRead ReadCentralSettings() {
    CentralSettingsRead read;
    CentralSettings machine;
    CentralSettings user;
    std::optional<std::string> machinePassword;
    std::optional<std::string> userPassword;
    // Each root fills its own settings and password, so that the choice below can still tell where
    // a password came from.
    if (!ReadRoot(HKEY_LOCAL_MACHINE, machine, machinePassword, read)) return read;
    if (!ReadRoot(HKEY_CURRENT_USER, user, userPassword, read)) return read;
    read.settings = MergeSettings(machine, user);
    // The password goes with the connection it was stored beside, never with another.
    read.password = machine.LineSetUp() ? machinePassword : userPassword;
    return read;
}

std::optional<std::string> ProtectPassword(const std::string& password, bool forThePc,
                                           DWORD& error) {
    DATA_BLOB in{static_cast<DWORD>(password.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB out{};
    // With CRYPTPROTECT_LOCAL_MACHINE the result can be opened by any user on this PC, without it
    // only by the user who protected it. Unprotect needs no such flag, as the blob itself tells
    // which it is.
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (forThePc ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    if (!::CryptProtectData(&in, L"Pelvaro", nullptr, nullptr, nullptr, flags, &out)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    // The string holds raw bytes that may include zeros, so it must be handled by its size and
    // never as a C string.
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return blob;
}

std::optional<SettingsSourceProblem> StoreProtectedPassword(const std::string& password,
                                                            bool forThePc) {
    const HKEY root = forThePc ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring path = SettingsKeyPath();
    const std::string keyName = KeyName(root, path);
    // The test ReadRoot applies is made before anything is written, so a password that reading
    // would refuse never replaces one already stored. An empty one is refused too.
    if (!PlainConnectionValue(password) || password.empty())
        return SettingsSourceProblem{
            SettingsSourceFault::PasswordNotPlain, keyName, "Passwort", {}};
    DWORD error = 0;
    // Protecting comes before the key is opened or created, so a failure here leaves the registry
    // as it was.
    const std::optional<std::string> blob = ProtectPassword(password, forThePc, error);
    if (!blob)
        return SettingsSourceProblem{SettingsSourceFault::PasswordNotKept, keyName, "Passwort",
                                     SystemError::Windows(error)};
    KeyOwner owner;
    // Opens the key if it exists and creates it if not. Only the right to set values is asked for,
    // as nothing is read back.
    LSTATUS status =
        ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                          nullptr, &owner.key, nullptr);
    // The value is written only when the key was opened; either failure ends up in `status` and is
    // reported by the one check below.
    if (status == ERROR_SUCCESS)
        status = ::RegSetValueExW(owner.key, kPasswordValue, 0, REG_BINARY,
                                  reinterpret_cast<const BYTE*>(blob->data()),
                                  static_cast<DWORD>(blob->size()));
    if (status != ERROR_SUCCESS)
        return SettingsSourceProblem{SettingsSourceFault::PasswordNotKept, keyName, "Passwort",
                                     SystemError::Windows(static_cast<unsigned long>(status))};
    return std::nullopt;
}

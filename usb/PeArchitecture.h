#pragma once
// Which processor a Windows program file (EXE or DLL) is built for, read from its own PE
// header. The file is only read, never loaded: a library of the wrong architecture cannot be
// loaded, and loading one to find out would run its code.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class PeArchitecture {
    X86,    // 32-bit Intel/AMD
    X64,    // 64-bit Intel/AMD
    Arm64,  // 64-bit ARM
    Other,  // a valid PE file for some other machine
};

// The machine field of a PE image as its first bytes hold it; nullopt when the bytes are no PE
// image (too short, no "MZ", no "PE\0\0" where the DOS header points). `bytes` may be cut off
// anywhere: nothing past its end is read.
std::optional<PeArchitecture> PeArchitectureOfImage(std::span<const std::uint8_t> bytes);

// The same for a file; nullopt when it cannot be read or is no PE image.
std::optional<PeArchitecture> PeArchitectureOfFile(const std::filesystem::path& file);

// The architecture this program is built for.
constexpr PeArchitecture kProgramArchitecture = PeArchitecture::X64;

struct ForeignLibrary {
    std::filesystem::path folder;
    PeArchitecture architecture;
};

// The first of `folders` (in the loader's search order) that holds `fileName` built for another
// architecture than this program's, provided no folder before it holds a usable file of that
// name; nullopt otherwise.
std::optional<ForeignLibrary> FindForeignLibrary(const std::wstring& fileName,
                                                 const std::vector<std::filesystem::path>& folders);

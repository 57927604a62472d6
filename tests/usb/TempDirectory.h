/*
 * Builds a folder name from two random numbers under the system's temporary path and owns that
 * folder until destruction, hence no copies.
 */
#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <filesystem>
#include <random>
#include <string>

class TempDirectory {
public:
    TempDirectory() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("pelvaro-usb-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDirectory() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/*
 * Destroys the icon in Reset, which the destructor and move assignment share, and leaves null in a
 * moved-from object so that one icon has one owner.
 */
#pragma once
// Owns an icon loaded by LoadImage (without LR_SHARED) and destroys it once; move-only.
#include <windows.h>

#include <utility>

class UniqueIcon {
public:
    UniqueIcon() = default;
    explicit UniqueIcon(HICON icon) : m_icon(icon) {}
    UniqueIcon(const UniqueIcon&) = delete;
    UniqueIcon& operator=(const UniqueIcon&) = delete;
    UniqueIcon(UniqueIcon&& other) noexcept : m_icon(std::exchange(other.m_icon, nullptr)) {}
    UniqueIcon& operator=(UniqueIcon&& other) noexcept {
        // Without this check a self-move would destroy the icon and keep null.
        if (this != &other) {
            Reset();
            m_icon = std::exchange(other.m_icon, nullptr);
        }
        return *this;
    }
    ~UniqueIcon() { Reset(); }

    HICON Get() const { return m_icon; }
    void Reset() {
        if (m_icon != nullptr) ::DestroyIcon(m_icon);
        m_icon = nullptr;
    }

private:
    HICON m_icon = nullptr;
};

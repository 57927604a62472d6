#pragma once
// Scoped owners of Win32 resources: one move-only template, and one small traits record per kind
// of resource that says what an empty value is and how the resource is given back.
#include <windows.h>

#include <utility>

namespace win {

template <typename Traits>
class UniqueWinResource {
public:
    using Handle = typename Traits::Handle;

    UniqueWinResource() = default;
    explicit UniqueWinResource(Handle handle) : m_handle(handle) {}
    UniqueWinResource(const UniqueWinResource&) = delete;
    UniqueWinResource& operator=(const UniqueWinResource&) = delete;
    UniqueWinResource(UniqueWinResource&& other) noexcept
        : m_handle(std::exchange(other.m_handle, Handle{})) {}
    UniqueWinResource& operator=(UniqueWinResource&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_handle, Handle{}));
        return *this;
    }
    ~UniqueWinResource() { Reset(); }

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return Traits::IsValid(m_handle); }
    // Gives back what is owned (if anything) and takes `handle` instead.
    void Reset(Handle handle = Handle{}) {
        if (Traits::IsValid(m_handle)) Traits::Release(m_handle);
        m_handle = handle;
    }

private:
    Handle m_handle{};
};

// Kernel objects; CreateFile reports failure as INVALID_HANDLE_VALUE, most others as null.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static bool IsValid(HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    static void Release(HANDLE handle) { ::CloseHandle(handle); }
};

// Modules loaded by LoadLibrary(Ex).
struct ModuleTraits {
    using Handle = HMODULE;
    static bool IsValid(HMODULE module) { return module != nullptr; }
    static void Release(HMODULE module) { ::FreeLibrary(module); }
};

// Icons loaded by LoadImage without LR_SHARED.
struct IconTraits {
    using Handle = HICON;
    static bool IsValid(HICON icon) { return icon != nullptr; }
    static void Release(HICON icon) { ::DestroyIcon(icon); }
};

// Memory the system allocated for us with LocalAlloc (a security descriptor from SDDL, say).
struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static bool IsValid(HLOCAL memory) { return memory != nullptr; }
    static void Release(HLOCAL memory) { ::LocalFree(memory); }
};

using UniqueHandle = UniqueWinResource<KernelHandleTraits>;
using UniqueModule = UniqueWinResource<ModuleTraits>;
using UniqueIcon = UniqueWinResource<IconTraits>;
using UniqueLocalMemory = UniqueWinResource<LocalMemoryTraits>;

}  // namespace win

#pragma once
// Owners for what GLib and umockdev hand out: every object released exactly once.
#include <glib-object.h>

#include <memory>
#include <string>

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <typename T>
using GObjectOwner = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};

// The text of a string GLib allocated for us; GLib's copy is freed.
inline std::string TakeGString(gchar* text) {
    const std::unique_ptr<gchar, GFreeDeleter> owner(text);
    return text != nullptr ? std::string(text) : std::string();
}

struct GErrorFree {
    void operator()(GError* error) const {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorOwner = std::unique_ptr<GError, GErrorFree>;

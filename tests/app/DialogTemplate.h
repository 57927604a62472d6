#pragma once
// Reads an extended dialog template (DLGTEMPLATEEX) from the program's resources, so tests can
// compare it field by field with what the dialog must look like.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TemplateControl {
    std::uint32_t id = 0;
    std::wstring className;  // upper case; atoms as their names: "BUTTON", "STATIC", ...
    std::wstring text;       // an ordinal as "#n"
    short x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    bool operator==(const TemplateControl&) const = default;
};

struct DialogTemplate {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring caption;
    std::uint16_t pointSize = 0;
    std::wstring typeface;
    std::vector<TemplateControl> controls;
};

std::optional<DialogTemplate> LoadDialogTemplate(WORD id, LANGID language);

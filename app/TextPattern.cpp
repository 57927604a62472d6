#include "TextPattern.h"

std::wstring FillTextPattern(std::wstring_view pattern,
                             std::initializer_list<TextArgument> arguments) {
    std::wstring text;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find(L'{', at);
        const std::size_t close =
            open == std::wstring_view::npos ? std::wstring_view::npos : pattern.find(L'}', open);
        if (close == std::wstring_view::npos) break;
        text.append(pattern.substr(at, open - at));
        const std::wstring_view name = pattern.substr(open + 1, close - open - 1);
        const TextArgument* argument = nullptr;
        for (const TextArgument& candidate : arguments)
            if (candidate.name == name) argument = &candidate;
        if (argument != nullptr)
            text += argument->value;
        else
            text.append(pattern.substr(open, close - open + 1));
        at = close + 1;
    }
    if (at < pattern.size()) text.append(pattern.substr(at));
    return text;
}

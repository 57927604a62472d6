#pragma once
// A German sentence with named gaps, "Der Wandler {node} ist kein FT232R", filled from its
// arguments, so each sentence is written once, whole, in its table.
#include <initializer_list>
#include <string>
#include <string_view>

struct TextArgument {
    std::wstring_view name;  // without the braces
    std::wstring value;
};

// `pattern` with each "{name}" replaced by its argument's value; a gap no argument names stays.
std::wstring FillTextPattern(std::wstring_view pattern,
                             std::initializer_list<TextArgument> arguments);

// Table rows keyed by an enumeration, one per enumerator in its order, so a lookup is an index
// and a cause without its row does not compile.
template <typename Row, std::size_t N, typename Key>
consteval bool RowsFollowTheEnumeration(const Row (&rows)[N], Key last) {
    if (N != static_cast<std::size_t>(last) + 1) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].key) != i) return false;
    return true;
}

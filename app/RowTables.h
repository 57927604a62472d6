#pragma once
// The check of a table that has one row per value of an enumeration: exactly `count` rows, each
// at the place of its value (`valueOf`), and each whole by its table's own rule (`whole`).
// Its tables hold it in a static_assert, so a value added without its row does not compile.
#include <cstddef>

template <typename Row, std::size_t N, typename ValueOf, typename Whole>
consteval bool OneRowPerValue(const Row (&rows)[N], std::size_t count, ValueOf valueOf,
                              Whole whole) {
    if (N != count) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(valueOf(rows[i])) != i || !whole(rows[i])) return false;
    return true;
}

template <typename Row, std::size_t N, typename ValueOf>
consteval bool OneRowPerValue(const Row (&rows)[N], std::size_t count, ValueOf valueOf) {
    return OneRowPerValue(rows, count, valueOf, [](const Row&) { return true; });
}

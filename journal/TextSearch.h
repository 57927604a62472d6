#pragma once
// Looks for one fixed text in many lines: the journal reader's quick look at each line of a large
// file, where a plain find would stop at every quote of the JSON.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

class CTextSearch {
public:
    explicit CTextSearch(std::string needle)
        : m_needle(std::move(needle)), m_searcher(m_needle.begin(), m_needle.end()) {}
    CTextSearch(const CTextSearch&) = delete;
    CTextSearch& operator=(const CTextSearch&) = delete;

    // Where the text starts in `line`, or npos.
    std::size_t In(std::string_view line) const {
        const auto found = std::search(line.begin(), line.end(), m_searcher);
        return found == line.end() && !m_needle.empty()
                   ? std::string_view::npos
                   : static_cast<std::size_t>(found - line.begin());
    }
    std::size_t Size() const { return m_needle.size(); }

private:
    const std::string m_needle;
    const std::boyer_moore_horspool_searcher<std::string::const_iterator> m_searcher;
};

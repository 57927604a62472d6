#pragma once
// The files beside a journal that forwarding keeps, held in memory for tests: the mark, safe to
// read from a test's thread while a forwarder's thread saves it, and a journal id of its own.
#include <mutex>
#include <optional>
#include <string>

#include "JournalForwarding.h"

class CMemoryForwardFiles final : public IForwardFiles {
public:
    bool Load(ForwardMark& loaded) override {
        std::lock_guard lock(m_mutex);
        loaded = m_mark;
        return true;
    }
    bool Save(const ForwardMark& saved) override {
        std::lock_guard lock(m_mutex);
        m_mark = saved;
        return true;
    }
    std::optional<ForwardFileProblem> Problem() const override { return std::nullopt; }
    std::optional<std::string> JournalId(std::optional<ForwardFileProblem>&) override { return id; }
    ForwardMark Mark() {
        std::lock_guard lock(m_mutex);
        return m_mark;
    }

    std::string id = NewJournalId();

private:
    std::mutex m_mutex;
    ForwardMark m_mark;
};

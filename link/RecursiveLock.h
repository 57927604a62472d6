#pragma once
// Recursive lock that knows how deep it is held, so tests can prove every take has its release.
#include <atomic>
#include <mutex>

class CRecursiveLock {
public:
    void Enter() {
        m_mutex.lock();
        m_depth.fetch_add(1, std::memory_order_relaxed);
    }
    void Leave() {
        m_depth.fetch_sub(1, std::memory_order_relaxed);
        m_mutex.unlock();
    }
    // Takes held by any thread; only meaningful to the holder or when nobody holds it.
    int Depth() const { return m_depth.load(std::memory_order_relaxed); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<int> m_depth{0};
};

// Holds the lock for one scope; Release() lets go early (once).
class CLockHold {
public:
    explicit CLockHold(CRecursiveLock& lock) : m_pLock(&lock) { lock.Enter(); }
    ~CLockHold() { Release(); }
    CLockHold(const CLockHold&) = delete;
    CLockHold& operator=(const CLockHold&) = delete;
    void Release() {
        if (m_pLock != nullptr) {
            m_pLock->Leave();
            m_pLock = nullptr;
        }
    }

private:
    CRecursiveLock* m_pLock;
};

#pragma once
// Named critical sections. The name only documents the lock; it is not stored.
#include <mutex>

class Mutex {
public:
    explicit Mutex(const char* /*name*/ = nullptr) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }
    bool TryLock() { return m_.try_lock(); }

    // BasicLockable, so that std::lock_guard and std::unique_lock work on it.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }

private:
    std::recursive_mutex m_;
};

// Scoped hold of a Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_(&m) { m_->Lock(); }
    ~MutexLock() { Release(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    void Release()
    {
        if (m_) { m_->Unlock(); m_ = nullptr; }
    }

private:
    Mutex* m_;
};

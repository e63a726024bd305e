#pragma once
// Named critical sections. The name only documents the lock; it is not stored.
// A Mutex is recursive: the thread that holds it may lock it again.
#include <mutex>

class Mutex {
public:
    explicit Mutex(const char* /*name*/ = nullptr) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }
    bool TryLock() { return m_.try_lock(); }

    // Lockable, so that std::lock_guard, std::unique_lock and std::scoped_lock work on it.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

    // Heap-allocated mutexes kept in a pointer slot. Init creates one in an empty slot and
    // returns the slot's mutex; when the slot already holds one (also when another thread filled
    // it at the same moment) that one is kept and returned, so Init can run on first use.
    // The storage comes straight from the C heap, not the memory manager, because the memory
    // manager makes its own locks with Init. Destroy deletes the slot's mutex and empties the slot.
    static Mutex* Init(Mutex** slot, const char* name);
    static void Destroy(Mutex** slot);

private:
    std::recursive_mutex m_;
};

// Scoped hold of a Mutex. Release leaves the section early; the destructor then does nothing.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_(&m) { m_->Lock(); }
    // Holds nothing when m is null.
    explicit MutexLock(Mutex* m) : m_(m)
    {
        if (m_) m_->Lock();
    }
    ~MutexLock() { Release(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    void Release()
    {
        if (m_) {
            m_->Unlock();
            m_ = nullptr;
        }
    }

private:
    Mutex* m_;
};

// The release half of a scoped lock: leaves the section when one is held.
inline void MutexLock_Release(MutexLock& lock) { lock.Release(); }

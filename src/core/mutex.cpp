// Named critical sections.
#include "core/mutex.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Creates and deletes heap mutexes held in pointer slots, using atomic operations on the slot
// itself, so threads racing on first use all get the one mutex whose exchange succeeded.
Mutex* Mutex::Init(Mutex** slot, const char* name)
{
    std::atomic_ref<Mutex*> ref(*slot);
    Mutex* current = ref.load(std::memory_order_acquire);
    if (current) return current;

    void* storage = std::malloc(sizeof(Mutex));
    if (!storage) throw std::bad_alloc();
    Mutex* made = new (storage) Mutex(name);
    if (ref.compare_exchange_strong(current, made, std::memory_order_acq_rel, std::memory_order_acquire)) return made;
    // Another thread filled the slot first: keep its mutex.
    made->~Mutex();
    std::free(made);
    return current;
}

void Mutex::Destroy(Mutex** slot)
{
    std::atomic_ref<Mutex*> ref(*slot);
    // Emptying the slot before deleting means that, of two concurrent calls, one gets the pointer
    // and the other finds null.
    Mutex* m = ref.exchange(nullptr, std::memory_order_acq_rel);
    if (!m) return;
    m->~Mutex();
    std::free(m);
}

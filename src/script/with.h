#pragma once
// The with statement: its body runs once for each instance (or the struct) a target names, with
// self set to that instance and other to the code's previous self. The instances are collected
// once, before the body first runs; instances the body creates, destroys or changes do not change
// the iteration. An object's instances are visited from the last collected to the first.
//
// Compiled code drives it as:
//     WithIterator it;
//     if (WithIterator_Begin(&it, &self, &other, &target) > 0)
//         do { body } while (WithIterator_Next(&it, &self));
//     WithIterator_End(&it, &self, &other);
// When the body leaves by an exception, the iterator's destructor frees the list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/rvalue.h"

class CInstance;

struct WithIterator {
    CInstance* savedSelf = nullptr;
    CInstance* savedOther = nullptr;
    CInstance** list = nullptr;    // a list block (WithIterator_FreeList); entry 0 is always null
    CInstance** cursor = nullptr;  // one past the next entry to visit

    WithIterator() = default;
    WithIterator(const WithIterator&) = delete;
    WithIterator& operator=(const WithIterator&) = delete;
    ~WithIterator();
};

// Number of visits: positive when the body runs (self then names the first one and other the
// previous self), 0 or -1 when it does not.
int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target);
// Moves self to the next instance; false at the end.
bool WithIterator_Next(WithIterator* it, CInstance** self);
// Frees the list and restores self and other.
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);
// Frees the list only (the clean-up of a frame left by an exception).
void WithIterator_Free(WithIterator* it);

// Frees a list (what an iterator's list becomes when a frame keeps it elsewhere); null is ignored.
void WithIterator_FreeList(CInstance** list);

// For the resolvers of number targets: a list of the items in visiting order from the last to the
// first (self becomes the last item; the count, 0 for none), or the single null entry that runs
// the body once as the current self (1).
int32_t WithIterator_Fill(WithIterator* it, CInstance** self, const std::vector<CInstance*>& items);
int32_t WithIterator_Single(WithIterator* it);
// The same filled in place: Reserve gives the list with room for `count` items, which the resolver
// writes from entry 1 on, in visiting order from the last to the first; Close then takes the number
// written (self becomes the last one; the count, 0 for none, when the list is freed).
CInstance** WithIterator_Reserve(WithIterator* it, size_t count);
int32_t WithIterator_Close(WithIterator* it, CInstance** self, size_t filled);

// The resolver of the number targets that name instances: -3 (every live instance of the room),
// object indices and instance ids. The world installs it (world/instances/with_targets.h); until then they
// name nothing (0).
using WithNumberTargets = int32_t (*)(WithIterator* it, CInstance** self, int32_t target);
void WithIterator_SetNumberTargets(WithNumberTargets resolve);

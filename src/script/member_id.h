#pragma once
// Member names the runtime itself looks up ("length", "toString", "valueOf" ...): the variable id
// is found once and kept until the name tables are reset.
#include <cstdint>

#include "core/variable_names.h"

class CachedMemberId {
public:
    explicit constexpr CachedMemberId(const char* name) : name_(name) {}

    // The member id of the name, or -1 while it has none (never adds a name).
    int32_t Find()
    {
        const uint32_t epoch = Code_Variable_TablesEpoch();
        if (id_ < 0 || epoch_ != epoch) {
            id_ = Code_Variable_FindMember(name_);
            epoch_ = epoch;
        }
        return id_;
    }
    const char* Name() const { return name_; }

private:
    const char* name_;
    int32_t id_ = -1;
    uint32_t epoch_ = 0;
};

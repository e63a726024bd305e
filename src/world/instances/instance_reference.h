#pragma once
// Instance reference values: what built-ins return for an instance. A value of kind 15 whose
// payload is 0x7FF8000000000000 OR the id taken as an unsigned 32-bit number (a negative id fills
// only the low 32 bits). Built-ins that find no instance return the real -4 (noone) instead.
#include <cstdint>

#include "core/rvalue.h"
#include "world/instances/instance.h"

constexpr double INSTANCE_NOONE = -4.0;
constexpr uint64_t INSTANCE_REFERENCE_TAG = 0x7FF8000000000000ull;

// Into raw storage (nothing released): the reference with these low payload bits.
inline void InstanceReference_Make(RValue* out, uint64_t low)
{
    out->i64 = static_cast<int64_t>(INSTANCE_REFERENCE_TAG | low);
    out->kind = KIND_REF;
}
inline void InstanceReference_Make(RValue* out, int32_t id)
{
    InstanceReference_Make(out, static_cast<uint64_t>(static_cast<uint32_t>(id)));
}

// Releases the result, then stores the reference to the instance, or noone for null.
inline void InstanceReference_Assign(RValue& result, const CInstance* inst)
{
    RValue_Destroy(&result);
    if (inst) {
        InstanceReference_Make(&result, inst->id);
        result.flags = 0;
    } else {
        RValue_FromReal(&result, INSTANCE_NOONE);
    }
}

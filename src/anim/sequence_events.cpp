// Game preparation of sequences: event functions and moment keys become method values.
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "script/builtins.h"
#include "script/method_builtins.h"

// Turns the function numbers and function names held by sequences into method values stored as
// members on the sequences and their moment keys. Entries that cannot be resolved are skipped, and
// the result is true regardless.
bool Sequence_BindEventFunctions()
{
    for (CSequence* sequence : g_Sequences.sequences.slots) {
        if (!sequence) continue;
        for (const auto& e : sequence->eventFunctions) {
            const char* member = Sequence_EventMemberName(e.key);
            RValue method;
            // The stored pointer value is itself the function number, so it is narrowed to an
            // integer, not dereferenced.
            if (!member || !Method_FromNumber(&method, static_cast<int32_t>(reinterpret_cast<intptr_t>(e.value)))) continue;
            sequence->AddRValue(member, &method, 0);
            RValue_Destroy(&method);
        }
        IKeyframeStore* moments = sequence->momentKeyframes;
        for (int32_t i = 0; i < moments->count; ++i) {
            auto* key = static_cast<CMomentEventKey*>(moments->keys[i]->FirstKeyBase());
            if (!key || !key->functionName) continue;
            int32_t id = -1;
            RValue method;
            if (Code_Function_Find(key->functionName->c_str(), &id) && Method_FromNumber(&method, id)) {
                key->AddRValue("event", &method, 0);
                GC_WriteBarrier(key, method.obj);
                RValue_Destroy(&method);
            }
            // Dropped whether or not a function was found, so a second run skips this key.
            key->functionName.reset();
        }
    }
    return true;
}

// The common base of the sequence objects: construction, common freeing and change stamps; and the
// binding of objects to their struct types.
#include "anim/sequence_object.h"

#include "anim/sequence_state.h"

// Holds the subsystem's shared state and gives its objects their stamps and common freeing.
// Creating or marking an object takes the counter's value and advances it; ChangedSince refreshes
// a stamp only when the counter has moved past the object's last check.
SequenceState g_Sequences;

CSequenceBaseClass::CSequenceBaseClass() : QZObjectBase(0, KIND_UNSET)
{
    objectKind = 0;
    RegisterWithCollector();
    // With the counter at 7 both stamps become 7 and the counter 8, so the first ChangedSince
    // refreshes.
    stamp = checkedStamp = g_Sequences.changeCounter++;
}

void CSequenceBaseClass::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

bool CSequenceBaseClass::ChangedSince(int32_t s)
{
    if (checkedStamp < g_Sequences.changeCounter) {
        RecomputeStamp();
        checkedStamp = g_Sequences.changeCounter;
    }
    return s < stamp;
}

int32_t CSequenceBaseClass::MarkChanged()
{
    stamp = g_Sequences.changeCounter++;
    return g_Sequences.changeCounter;
}

int32_t Sequence_ChangeCounter() { return g_Sequences.changeCounter; }

void SequenceStruct_Bind(QZObjectBase* obj, SequenceStructType& type)
{
    obj->SetupBuiltinPrototype(&type.prototype, type.className, type.prototypeName, type.rows, type.rowCount);
}

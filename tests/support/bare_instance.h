#pragma once
// An object of the instance kind without the world: its variables are stored as an instance's are
// (its map and first cells in one block), and the collector frees it as it frees instances.
#include "core/gc.h"
#include "core/object.h"

class BareInstance : public QZObjectBase {
public:
    BareInstance() : QZObjectBase(0, KIND_UNSET)
    {
        objectKind = OBJKIND_INSTANCE;
        GC_RegisterNew(this);
    }
    void Free(bool keepSmallMap) override
    {
        ReleaseVariables(keepSmallMap, nullptr);
        delete this;
    }
    void FreeToList(bool keepSmallMap, GCReleaseList* list) override
    {
        ReleaseVariables(keepSmallMap, list);
        delete this;
    }
};

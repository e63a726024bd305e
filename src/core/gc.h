#pragma once
// Collector hooks that every subsystem calls. (The generational collector fills these in.)
class QZObjectBase;

// After storing a reference to `obj` into `container`.
void GC_WriteBarrier(QZObjectBase* container, QZObjectBase* obj);
// The object values are currently being copied into (top of the context stack), or null.
QZObjectBase* GC_TopContext();
void GC_PushContext(QZObjectBase* container);
void GC_PopContext();

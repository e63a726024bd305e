#include "core/gc.h"

void GC_WriteBarrier(QZObjectBase*, QZObjectBase*) {}
QZObjectBase* GC_TopContext() { return nullptr; }
void GC_PushContext(QZObjectBase*) {}
void GC_PopContext() {}

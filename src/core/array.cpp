#include "core/array.h"

// Placeholders until the array object lands.
void Array_IncRef(RefDynamicArrayOfRValue*) {}
void Array_DecRef(RefDynamicArrayOfRValue*) {}
void Array_SetOwnerIfNone(RefDynamicArrayOfRValue*, QZObjectBase*) {}

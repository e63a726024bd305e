#pragma once
// Script arrays: RefDynamicArrayOfRValue with its reference count and owner (copy-on-write).
struct RefDynamicArrayOfRValue;
class QZObjectBase;

void Array_IncRef(RefDynamicArrayOfRValue* a);
void Array_DecRef(RefDynamicArrayOfRValue* a);
void Array_SetOwnerIfNone(RefDynamicArrayOfRValue* a, QZObjectBase* owner);

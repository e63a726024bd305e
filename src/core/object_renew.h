#pragma once
// Renewing a kept plain object outside the collector's table, for an owner that ends the object
// itself before the collector could next look at it (the interpreter's locals, VM_TakeLocals).
#include <cstdint>

class QZObjectBase;

// QZObjectBase_Renew (core/object.h) without the registration: the object stays out of the
// collector's table (no index, generation 0), so no collector set can come to hold it.
void QZObjectBase_RenewUnregistered(QZObjectBase* o, uint32_t slotHint, uint32_t defaultCellKind, int32_t objectKind);

// The virtual keys' least form: none exist yet, so none is updated, drawn or cleared.
#include "input/virtual_keys.h"

void VirtualKey_Update() {}
void VirtualKey_Draw() {}
void VirtualKey_ClearAll() {}

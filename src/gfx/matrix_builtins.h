#pragma once
// The "3D" family of built-ins: matrix_* (get, set, the builders, multiply, transform), the flush
// built-ins and, in version-2 games, the matrix stack and the light built-ins. Registering it in a
// version-2 game also sets the draw colour to opaque white; the matrix stack starts as the identity.
void GR_Register3DBuiltins(bool version2);

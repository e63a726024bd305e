#pragma once
// The on-screen virtual keys, in their least form: no virtual key exists in this build, so the
// per-step update, the drawing and the room-end clear have nothing to do. They stand where the
// input update, the tick and the room switch call them.

// Per step, after the window input is folded: virtual keys under the touch points press their keys.
void VirtualKey_Update();
// After the frame body, before presenting: the visible virtual keys are drawn.
void VirtualKey_Draw();
// At room end: every virtual key's pressed state is cleared.
void VirtualKey_ClearAll();

#pragma once
// The graphics family of built-ins, registered at the "Graphic.." step: the display, window, colour,
// draw-state, shape, primitive, sprite, surface, text, texture, font and skeleton names in their
// fixed order. Rows whose family is not built yet answer as for a missing resource.
void Graphic_RegisterBuiltins();

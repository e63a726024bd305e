#pragma once
// The image-saving built-ins of the renderer. surface_save and surface_save_part write a
// "surface_rgba8unorm" surface (or a rectangle of it, pixels off the surface transparent black) as
// a PNG into the save area, alpha kept; other formats and missing surfaces are reported. The GIF
// family (gif_add_surface, gif_save, gif_save_buffer, gif_open, registered in that order by the
// miscellaneous family of version-2 games) builds animated GIFs from surfaces (gif_encoder.h).
#include "script/builtins.h"

BuiltinFunction_t F_SurfaceSave, F_SurfaceSavePart;
void GR_RegisterGifBuiltins();

#pragma once
// Textures whose pixels live on the GPU alone, for owners that can draw their content again (the
// glyph cache): no CPU buffer is kept, so a 1024 x 1024 texture holds no 4 MB copy that nothing
// reads. Whenever such a texture's GPU texture is made (first use, a new device, a flush), it
// starts filled with one pixel; its owner sees the made count change and draws its content again.
// Called on the main thread, as every texture routine.
#include <cstdint>

struct D3DTexture;

namespace Graphics {

// A new GPU-only texture of 4-byte pixels filled with `fill`, made without a CPU buffer at all;
// null for a size of 0 or less.
D3DTexture* CreateGpuOnlyTexture(int32_t width, int32_t height, uint32_t fill);
// Turns a texture of 4-byte pixels that has a CPU buffer into a GPU-only one filled with `fill`:
// the buffer is given back, and the GPU texture is made anew when next needed. False (nothing
// changed) for null, another format, or a texture without a buffer.
bool MakeGpuOnly(D3DTexture* texture, uint32_t fill);
// How many times a GPU-only texture's GPU texture has been made; 0 for any other texture.
uint32_t GpuOnlyMadeCount(const D3DTexture* texture);
// Writes a rectangle of 4-byte pixels (rows top first, `width` pixels a row) into a GPU-only
// texture, making its GPU texture first when needed; the part outside the texture is left out.
// False without a device or for another kind of texture.
bool WriteTextureRegion(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* pixels);

}  // namespace Graphics

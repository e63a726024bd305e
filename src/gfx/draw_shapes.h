#pragma once
// Shapes and user-built primitives in the vertex batch: points, lines, thick lines, rectangles,
// rounded rectangles, ellipses and circles, triangles, arrows, buttons and health bars, the clear,
// and the primitive that draw_primitive_begin .. draw_primitive_end build. Every shape vertex has
// the current draw depth as z and the draw colour word unless a colour is given; a given colour
// takes the current alpha byte on top. Shape vertices are moved by (+1, +1) where a shape says so
// (the user-built primitives are not). Shapes draw with the white texture.
//
// Main thread only.
#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
// Consecutive lines merge into one draw.
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// A quad of the given width along the line; nothing for a zero-length line.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
// The far edges move one pixel out (and 0.01 further when whole), so the box covers its last pixel;
// corners top-left, top-right, bottom-right, bottom-left take c1 .. c4 with the current alpha.
// Filled: a fan of five vertices. Outline: a line strip of five, then the four corner points.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Corner sizes xradius x yradius (twice the arc radii), at most the box size; n + 6 vertices.
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float xradius, float yradius, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float xradius, float yradius, uint32_t centre, uint32_t edge,
                             bool outline);
// The ellipse inscribed in the box; `centre` and `edge` are whole colour words.
void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                            bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minColour, uint32_t midColour,
                       uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);
// Flush, then clear colour, depth and stencil of every bound target.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);

// The primitive under construction. Begin takes a texture handle: a ready texture id, -1 for none,
// or a texture page entry handed out by the sprite table; any other small value is refused
// ("Illegal texture supplied.", the primitive then has no texture). At most 1001 vertices are kept.
// End draws kinds 1 to 6 when they make at least one primitive; the primitive stays, so ending
// again draws it again and new vertices extend it until the next begin.
void GR_Draw_PrimitiveBegin(int32_t kind, intptr_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Draw_PrimitiveEnd();
int32_t GR_Draw_PrimitiveVertexCount();

// The texture the shape drawers hand to the batch (the white texture).
D3DTexture* GR_PrimitiveTexture();

// Texture page entries that scripts may name by handle (sprite frames): a handle is only used as
// an entry when it was registered, never read as an address otherwise.
void TextureHandle_Register(TexturePageEntry* entry);
// An entry that is freed leaves the registry first.
void TextureHandle_Unregister(const TexturePageEntry* entry);
void TextureHandle_Clear();
TexturePageEntry* TextureHandle_Entry(intptr_t handle);

// The primitive and the handle registry back to the start state.
void GR_DrawShapes_Reset();

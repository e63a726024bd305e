// Drawing particle systems with sprites, shape images and the built-in shape textures.
#include "world/particles/particle_draw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fx/particle.h"
#include "gfx/draw_state.h"
#include "gfx/embedded_image.h"
#include "gfx/gpu_texture.h"
#include "gfx/program_images.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"

namespace {

// Indexed by shape number, so the order has to stay that of the shape constants and of the program
// images. Particle_FindShapeImages searches the game data for these names.
constexpr const char* kShapeNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",  "pt_shape_circle", "pt_shape_ring",
    "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",  "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow",
};
// The states a blend mode covers: the source and destination factors, for colour and for alpha
// separately. BlendSwitch saves and restores all four together.
constexpr int32_t kBlendStates[4] = {RS_SRC_BLEND, RS_DEST_BLEND, RS_SRC_BLEND_ALPHA, RS_DEST_BLEND_ALPHA};
constexpr uint32_t kBlendSourceAlpha = 5, kBlendOne = 2;

// Returns the cached texture of a shape and makes it on first use. The shape indexes the cache
// directly, so the caller has to keep it between 0 and PARTICLE_SHAPE_COUNT - 1; DrawParticle
// tests this beforehand. The local is a reference, so assigning to it fills the cache.
D3DTexture* ShapeTexture(int32_t shape)
{
    D3DTexture*& t = g_Particles.shapeTextures[shape];
    if (t) return t;
    // Program images 1 to 14 are the shapes in order.
    t = EmbeddedImage_CreateTexture(shape + 1);
    if (!t) {
        // The program image table is not registered (a renderer without the runner's start-up).
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = ProgramImages_Pixels(shape + 1, &w, &h);
        t = Graphics::CreateTextureFromRGBA(rgba.data(), static_cast<uint32_t>(rgba.size()), w, h, nullptr, TEXFMT_RGBA8);
    }
    return t;
}

// The blend of one emitter's run: additive types switch it on, others restore what was set.
class BlendSwitch {
public:
    // Takes a copy of the blend states in force before the first particle, which is what the later
    // restore goes back to.
    BlendSwitch()
    {
        for (int i = 0; i < 4; ++i) saved_[i] = RenderStateManager::GetRenderState(kBlendStates[i]);
    }
    // Covers the early end of a run as well: an additive blend left on by the last particle is
    // undone here. If it was never switched on, this does nothing.
    ~BlendSwitch() { Set(false); }
    BlendSwitch(const BlendSwitch&) = delete;
    BlendSwitch& operator=(const BlendSwitch&) = delete;

    void Set(bool additive)
    {
        // Acts only on a change. Particles that are additive, additive and then normal cause one
        // switch and one restore, so a run of one type leaves the render states alone after its
        // first particle.
        if (additive == additive_) return;
        additive_ = additive;
        if (additive) {
            // When the caller has already set additive blending there is nothing to switch, and
            // the saved states are additive too.
            const bool already = RenderStateManager::GetRenderState(RS_SRC_BLEND) == kBlendSourceAlpha &&
                                 RenderStateManager::GetRenderState(RS_DEST_BLEND) == kBlendOne;
            if (!already) GR_SetBlendMode(1);
        } else {
            for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(kBlendStates[i], saved_[i]);
        }
    }

private:
    uint32_t saved_[4];
    bool additive_ = false;
};

// Multiplies two colours channel by channel, rounding down: 128 with 128 gives 16384 / 255 = 64,
// and 255 leaves the other value unchanged. Only the low 24 bits are filled; alpha is passed
// separately.
uint32_t Tint(uint32_t particle, uint32_t draw)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) out |= (((particle >> shift) & 0xFF) * ((draw >> shift) & 0xFF) / 255) << shift;
    return out;
}

// Six vertices of the shape texture around the point, straight into the batch.
void DrawShapeQuad(D3DTexture* texture, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, VERTEX_FORMAT_TEXTURED, 6));
    if (!v) return;
    // Turns alpha into a byte, rounding down, so 0.5 becomes 127. NaN gives 0, and the clamp comes
    // before the cast because converting a float outside the target's range is undefined.
    const float a = std::trunc(alpha * 255.0f);
    const uint32_t top = std::isnan(a) ? 0 : static_cast<uint32_t>(std::clamp(a, 0.0f, 255.0f));
    const uint32_t c = (colour & 0xFFFFFF) | top << 24;
    // The centre snaps to a whole pixel towards zero, 10.7 to 10 and -10.7 to -10. The corner
    // offsets keep their fractions.
    const float px = std::trunc(x), py = std::trunc(y), z = GR_GetDepth();
    // Half of the 64-pixel texture: a scale of 0.5 reaches 16 pixels each way from the centre.
    const float hx = 32 * xscale, hy = 32 * yscale;
    static constexpr float kCorners[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {-1, 1, 0, 1}, {-1, -1, 0, 0}};
    const bool turned = std::fabs(angle) >= 0.0001f;
    // Degrees to radians. The signs below turn anticlockwise on a screen whose y grows downwards:
    // at 90 degrees a corner offset of (16, 0) lands at (0, -16), above the centre.
    const float r = angle * 0.017453292f, cs = std::cos(r), sn = std::sin(r);
    for (int i = 0; i < 6; ++i) {
        const float lx = kCorners[i][0] * hx, ly = kCorners[i][1] * hy;
        v[i].u = kCorners[i][2];
        v[i].v = kCorners[i][3];
        v[i].colour = c;
        v[i].x = turned ? px + lx * cs + ly * sn : px + lx;
        v[i].y = turned ? py - lx * sn + ly * cs : py + ly;
        v[i].z = z;
    }
}

// One particle; false ends the drawing of its emitter.
bool DrawParticle(const CParticleSystem& s, const CParticle& p, BlendSwitch& blend, uint32_t colour, float alpha)
{
    // Besides ending the run, this keeps the division by life further down from dividing by zero.
    if (p.life <= 0) return false;
    const CParticleType* t = ParticleType_Get(p.type);
    // A particle whose type is gone is skipped alone, and the rest of the emitter is still drawn.
    // A sprite without frames or a shape out of range ends the run instead.
    if (!t) return true;
    const CSprite* sprite = Sprite_Get(t->sprite);
    TexturePageEntry* image = nullptr;
    D3DTexture* texture = nullptr;
    if (sprite) {
        if (sprite->frames <= 0) return false;
    } else {
        if (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT) return false;
        image = g_Particles.shapeImages[t->shape];
        if (!image) texture = ShapeTexture(t->shape);
    }
    // The wiggle is added to local values only. The particle is const here, so drawing never
    // changes its stored angle or size.
    const float angle = p.angle + (t->angRelative ? p.direction : 0) + ParticleWiggle(p.age, p.seed, 2, 16) * t->angWiggle;
    const float size = p.size + ParticleWiggle(p.age, p.seed, 1, 16) * t->sizeWiggle;
    const float xscale = size * t->xscale, yscale = size * t->yscale;
    blend.Set(t->additive);
    const uint32_t tint = Tint(p.colour, colour);
    const float a = alpha * p.alpha;
    // Positions are relative to the system, so moving a system also moves the particles it already
    // has.
    const float x = s.x + p.x, y = s.y + p.y;
    if (sprite) {
        // The image: fixed, stretched once over the life, or one frame a step (the sprite wraps it).
        int64_t frame = p.image;
        // Stretching spreads the frames over the life: 8 frames at age 15 of 30 give 8 * 15 / 30 =
        // 4. The product is taken in 64 bits so that it cannot overflow. Both ways start from the
        // particle's own first image.
        if (t->animate) frame += t->stretch ? int64_t{sprite->frames} * p.age / p.life : p.age;
        sprite->Draw(static_cast<float>(frame), x, y, xscale, yscale, angle, tint, a);
    } else if (image) {
        GR_TexturePageEntry_Draw(image, 32, 32, x, y, xscale, yscale, angle, tint, a);
    } else {
        DrawShapeQuad(texture, x, y, xscale, yscale, angle, tint, a);
    }
    return true;
}

template <class It>
void DrawRun(const CParticleSystem& s, It first, It last, uint32_t colour, float alpha)
{
    // One switch for each run, so the blend is back to the caller's before the next emitter
    // starts, even after an early return.
    BlendSwitch blend;
    for (It it = first; it != last; ++it)
        if (!DrawParticle(s, *it, blend, colour, alpha)) return;
}

}  // namespace

void ParticleSystem_Draw(int32_t system, uint32_t colour, float alpha)
{
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    for (const std::unique_ptr<CParticleEmitter>& e : s->emitters) {
        const std::vector<CParticle>& list = e->particles;
        // Reverse iterators give the newest first without copying or sorting the list.
        if (s->oldtonew) DrawRun(*s, list.begin(), list.end(), colour, alpha);
        else DrawRun(*s, list.rbegin(), list.rend(), colour, alpha);
    }
}

void Particle_CreateShapeTextures()
{
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) ShapeTexture(shape);
}

// Clears each slot after freeing it, so that ShapeTexture makes the texture again instead of
// returning a freed one.
void Particle_FreeShapeTextures()
{
    for (D3DTexture*& t : g_Particles.shapeTextures) {
        if (t) Graphics::FreeTexture(t);
        t = nullptr;
    }
}

void Particle_FindShapeImages()
{
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) g_Particles.shapeImages[shape] = EmbeddedImage_Find(kShapeNames[shape], true);
}

// Skeleton drawing: posed skeletons into the vertex batch (regions, meshes, clipping, slot blend
// modes, colours, the two-colour tint uniform), bounding outlines, and the ways a skeleton is drawn.
#include <algorithm>
#include <cmath>

#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "world/instances/instance.h"
#include "world/skeletons/skeleton_draw.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/skeletons/skeleton_sprite.h"

namespace {

// The tint uniform of the last shader seen and the values last written to it; the scratch world
// vertices.
struct SkeletonDrawState {
    // Negative ids stand for no shader, so the first draw under a real shader differs from -2 and
    // looks the uniform up.
    int32_t shader = -2;
    // Negative while the shader has no tint uniform; the tint step is then skipped.
    int32_t tintLocation = -1;
    // Compared with each slot's tint, so that the batch is flushed only when the value really
    // changes.
    float tint[4] = {0, 0, 0, 0};
    std::vector<float> world;
};
SkeletonDrawState g_skeletonDraw;

// The buffer grows by doubling from 64 and never shrinks: a request for 100 floats makes it 128.
// The pointer is good only until the next call, which may move the buffer or overwrite its
// contents.
float* Scratch(size_t n)
{
    std::vector<float>& w = g_skeletonDraw.world;
    if (w.size() < n) {
        size_t size = 64;
        while (size < n) size *= 2;
        w.resize(size);
    }
    return w.data();
}

// Blend factors of a slot's mode (source, destination).
void BlendFactors(SkBlendMode mode, bool premultiplied, uint32_t* src, uint32_t* dst)
{
    // Premultiplied textures already contain their alpha, so for additive and normal the source
    // factor changes from 5 to 2. Multiply and screen use the same pair either way, and any other
    // mode falls to the default.
    switch (mode) {
        case SkBlendMode::kAdditive: *src = premultiplied ? 2 : 5, *dst = 2; break;
        case SkBlendMode::kMultiply: *src = 9, *dst = 6; break;
        case SkBlendMode::kScreen: *src = 2, *dst = 4; break;
        default: *src = premultiplied ? 2 : 5, *dst = 6; break;
    }
}

// Cuts off the fraction, so 0.5 gives 127 and 1 gives 255. The mask wraps instead of clamping: 2
// would give 510 and come out as 254, so inputs should lie within 0 to 1.
uint32_t Channel(float v) { return static_cast<uint32_t>(static_cast<int64_t>(v * 255.0f)) & 0xFF; }

// The page texture and the texture coordinates mapped from the page onto its texture (a game-data
// page lies inside the sprite's texture page entry).
// False for a page without texture.
bool PageTexture(const SkAtlasPage* page, D3DTexture** texture, float* su, float* sv, float* ou, float* ov)
{
    *su = *sv = 1, *ou = *ov = 0;
    // The outputs already hold the identity mapping here, so returning early or having no entry
    // leaves the coordinates unscaled.
    const auto* record = page ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (!record || record->Texture() < 0) return false;
    const int32_t id = record->Texture();
    *texture = GR_Texture_GetD3D(id);
    if (record->entry) {
        const TextureEntry* t = GR_Texture_Find(id);
        if (t) {
            // Example along one axis: an entry at x 256, 512 wide, on a texture 1024 wide gives
            // scale 0.5 and offset 0.25, so page coordinate 0.5 lands at 0.25 + 0.5 * 0.5 = 0.5.
            const TexturePageEntry& e = *record->entry;
            *su = e.width * t->invTextureWidth, *sv = e.height * t->invTextureHeight;
            *ou = e.x * t->invTextureWidth, *ov = e.y * t->invTextureHeight;
        }
    }
    return true;
}

}  // namespace

// Expects a skeleton that is already posed and turns its vertices by angle around (cx, cy) while
// writing them. Each slot sets its blend state and tint before its triangles go into the batch,
// and clipping carries over from one slot to later ones.
void SkeletonDraw(CSkeletonSprite& sprite, const SkSkeleton& skeleton, uint32_t colour, float alpha, float angle, float cx, float cy)
{
    const bool blendModes = GR_Draw_SkeletonBlendModesEnabled();
    const int32_t blendIds[4] = {RS_SRC_BLEND, RS_DEST_BLEND, RS_SRC_BLEND_ALPHA, RS_DEST_BLEND_ALPHA};
    // The caller's four blend states are put back at the end, since each visible slot overwrites
    // them. Without skeleton blend modes they are neither read nor written.
    uint32_t saved[4] = {};
    if (blendModes)
        for (int k = 0; k < 4; ++k) saved[k] = RenderStateManager::GetRenderState(blendIds[k]);
    // Red is the lowest byte of the colour, so 0x0000FF gives r = 1 and g = b = 0.
    const float r = static_cast<float>(colour & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    SkeletonDrawState& st = g_skeletonDraw;
    const int32_t shader = Shader_GetCurrent();
    bool shaderChanged = false;
    // The uniform is looked up only when the shader changes. The remembered tint was written to
    // the previous shader, so shaderChanged forces one write even if the values are equal.
    if (shader != st.shader) {
        st.shader = shader;
        st.tintLocation = shader >= 0 ? Shader_GetUniform(shader, "mv_SpineTintBlackColour") : -1;
        shaderChanged = true;
    }
    // The sign is turned so that a positive angle runs counter-clockwise with y pointing down: at
    // 90 degrees, the point one unit to the right of (cx, cy) goes to one unit above it.
    const float a = -angle * 3.1415927f / 180.0f, c = std::cos(a), s = std::sin(a);
    const float z = GR_GetDepth();
    SkClipper* clipper = sprite.clipper.get();
    // Slots are taken in draw order, not in the order they are stored, because later ones cover
    // earlier ones.
    for (const SkSlot* slot : skeleton.drawOrder) {
        const SkAttachment* attachment = slot->attachment;
        if (!attachment) {
            // A running clip may end at a slot that shows nothing, so the clipper must be told
            // about empty slots too, or the clip would go on.
            if (clipper) clipper->ClipEnd(*slot);
            continue;
        }
        if (blendModes) {
            uint32_t src = 5, dst = 6;
            BlendFactors(slot->data->blendMode, sprite.premultiplied, &src, &dst);
            // Colour and alpha use the same pair of factors.
            const uint32_t values[4] = {src, dst, src, dst};
            for (int k = 0; k < 4; ++k) RenderStateManager::SetRenderState(blendIds[k], values[k]);
        }
        SkColor ac;
        if (attachment->type == SkAttachmentType::kRegion) ac = static_cast<const SkRegionAttachment*>(attachment)->color;
        else if (attachment->type == SkAttachmentType::kMesh) ac = static_cast<const SkMeshAttachment*>(attachment)->color;
        // Four factors multiply: skeleton, slot, attachment and the draw call's own colour. With
        // slot alpha 0.5, draw alpha 0.5 and the rest 1, the product is 0.25, which becomes 63.
        const uint32_t vr = Channel(skeleton.color.r * slot->color.r * ac.r * r), vg = Channel(skeleton.color.g * slot->color.g * ac.g * g),
                       vb = Channel(skeleton.color.b * slot->color.b * ac.b * b),
                       va = Channel(skeleton.color.a * slot->color.a * ac.a * alpha);
        const uint32_t vertexColour = va << 24 | vb << 16 | vg << 8 | vr;
        if (st.shader >= 0 && st.tintLocation >= 0) {
            // A slot without a dark colour still needs a write of zeros, or it would keep the tint
            // of the slot before it. The fourth value is the draw alpha.
            const SkColor dark = slot->hasDark ? slot->dark : SkColor{0, 0, 0, 0};
            const float tint[4] = {dark.r * r, dark.g * g, dark.b * b, alpha};
            if (shaderChanged || !std::equal(tint, tint + 4, st.tint)) {
                // Vertices already in the batch belong to the old tint, so they must be drawn
                // before the uniform changes.
                VertexBuilder_Flush();
                std::copy(tint, tint + 4, st.tint);
                Shader_SetUniformF(st.tintLocation, 4, tint[0], tint[1], tint[2], tint[3]);
                shaderChanged = false;
            }
        }
        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        size_t triangleCount = 0;
        const SkAtlasPage* page = nullptr;
        // Two triangles that share corners 0 and 2 of the region's four corners. Being static, the
        // table stays valid for the pointer used after this block.
        static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
        if (attachment->type == SkAttachmentType::kRegion) {
            const auto* region = static_cast<const SkRegionAttachment*>(attachment);
            float* w = Scratch(8);
            SkSkeleton::ComputeRegionWorld(*region, *slot->bone, w);
            vertices = w, uvs = region->uvs, triangles = kQuad, triangleCount = 6;
            page = static_cast<const SkAtlasPage*>(region->rendererObject);
        } else if (attachment->type == SkAttachmentType::kMesh) {
            const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
            float* w = Scratch(mesh->WorldLength());
            SkSkeleton::ComputeVertexWorld(*mesh, *slot->bone, w);
            vertices = w, uvs = mesh->uvs.data(), triangles = mesh->triangles.data(), triangleCount = mesh->triangles.size();
            page = static_cast<const SkAtlasPage*>(mesh->rendererObject);
        } else if (attachment->type == SkAttachmentType::kClipping) {
            // The clipper is made at the first clipping attachment and kept by the sprite for
            // later draws. The local pointer must be updated too, because the following slots use
            // it.
            if (!clipper) {
                sprite.clipper = std::make_unique<SkClipper>();
                clipper = sprite.clipper.get();
            }
            clipper->ClipStart(*slot, *static_cast<const SkClippingAttachment*>(attachment));
            // Skips the ClipEnd at the bottom of the loop, so the slot that starts a clip is not
            // also offered as its end.
            continue;
        }
        // Clipping replaces vertices, coordinates and indices together, since the cut makes new
        // corners. They stay in the clipper's own buffers and are read before the next
        // ClipTriangles call. The page is unchanged.
        if (clipper && clipper->IsClipping() && vertices) {
            clipper->ClipTriangles(vertices, uvs, triangles, triangleCount);
            vertices = clipper->clippedVertices.data(), uvs = clipper->clippedUVs.data();
            triangles = clipper->clippedTriangles.data(), triangleCount = clipper->clippedTriangles.size();
        }
        float su, sv, ou, ov;
        D3DTexture* texture = nullptr;
        // triangleCount counts indices, three to a triangle, which is why it is compared with a
        // vertex limit. An attachment above the limit is left out whole, and one that was clipped
        // away entirely has 0 and is skipped. PageTexture must succeed before su, sv, ou and ov
        // are read.
        if (vertices && PageTexture(page, &texture, &su, &sv, &ou, &ov) && triangleCount > 0 && triangleCount <= static_cast<size_t>(kVertexBuilderMaxBatchVertices)) {
            auto* out = static_cast<VertexTextured*>(
                VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, VERTEX_FORMAT_TEXTURED, static_cast<int32_t>(triangleCount)));
            // The batch takes a plain triangle list, so each index is written out as its own
            // vertex and shared corners are repeated. The loop does nothing when no space was
            // given.
            for (size_t k = 0; out && k < triangleCount; ++k) {
                const size_t i = triangles[k];
                const float x = vertices[2 * i], y = vertices[2 * i + 1];
                out[k] = VertexTextured{ou + uvs[2 * i] * su, ov + uvs[2 * i + 1] * sv, vertexColour, cx + (x - cx) * c - (y - cy) * s,
                                        cy + (x - cx) * s + (y - cy) * c, z};
            }
        }
        if (clipper) clipper->ClipEnd(*slot);
    }
    // Ends a clip that ran past the last slot. The clipper belongs to the sprite, so the clip
    // would otherwise carry over into the next skeleton drawn from it.
    if (clipper) clipper->ClipEnd();
    if (blendModes)
        for (int k = 0; k < 4; ++k) RenderStateManager::SetRenderState(blendIds[k], saved[k]);
}

void SkeletonDraw_Bounds(const SkBounds& bounds)
{
    auto line = [](float x1, float y1, float x2, float y2) {
        // Without a shader the normal line drawing is used. With one, the two vertices are written
        // here without a texture, in the current draw colour and alpha.
        if (Shader_GetCurrent() < 0) {
            GR_Draw_Line(x1, y1, x2, y2);
            return;
        }
        auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_LINELIST, nullptr, VERTEX_FORMAT_TEXTURED, 2));
        if (!v) return;
        const uint32_t colour = GR_Draw_WithAlpha(GR_Draw_GetColour());
        const float z = GR_GetDepth();
        v[0] = VertexTextured{0, 0, colour, x1, y1, z};
        v[1] = VertexTextured{0, 0, colour, x2, y2, z};
    };
    const float l = bounds.minX, t = bounds.minY, r = bounds.maxX, b = bounds.maxY;
    line(l, t, l, b);
    line(l, b, r, b);
    line(r, b, r, t);
    line(r, t, l, t);
    for (const std::vector<float>& p : bounds.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The remainder joins the last point to the first: in a triangle, point 2 connects to
            // 0. A polygon without points never enters the loop, so n is not 0 here.
            const size_t j = (i + 1) % n;
            line(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

// The skeletal path of the sprite draw members: the current instance's own skeleton when it shows
// this sprite, else a temporary one.
void SkeletonSprite_DrawHook(const CSprite& sprite, float imageIndex, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha)
{
    CSkeletonSprite* skeleton = sprite.skeleton;
    if (!skeleton || !skeleton->IsLoaded()) return;
    CInstance* inst = SkeletonInstance_Current();
    // The instance's own record is used only while that instance shows the sprite being drawn; any
    // other sprite drawn during its turn gets a temporary skeleton.
    CSkeletonInstance* record = inst && inst->sprite_index == sprite.index ? SkeletonInstance_Get(inst) : nullptr;
    if (record) {
        Skeleton_SetYDown(true);
        // This path passes the instance on to Pose, which the other draw functions here do not.
        // The pose must be done before the skeleton is drawn and before its bounds are outlined.
        record->Pose(imageIndex, x, y, xscale, yscale, angle, inst, &sprite);
        SkeletonDraw(*skeleton, *record->skeleton, colour, alpha, record->angle, x, y);
        if (record->drawCollision) SkeletonDraw_Bounds(*record->bounds);
        return;
    }
    SkeletonSprite_DrawAnimation(sprite, nullptr, nullptr, imageIndex, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void SkeletonSprite_DrawAnimation(const CSprite& sprite, const char* animation, const char* skin, float imageIndex, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha, CInstance* instance)
{
    CSkeletonSprite* skeleton = sprite.skeleton;
    if (!skeleton || !skeleton->IsLoaded()) return;
    // Owns the throwaway skeleton until the function returns; record only points to it. With an
    // instance that has a record, this stays empty and the changes below are made to the
    // instance's real skeleton and remain after the draw.
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* record = instance ? SkeletonInstance_Get(instance) : nullptr;
    if (!record) {
        temporary = std::make_unique<CSkeletonInstance>(skeleton);
        record = temporary.get();
    }
    if (!record->skeleton) return;
    const SkAnimation* before = record->currentAnimation;
    const std::string current = record->GetTrackAnimationName(0);
    // No animation name means keep what is playing; the default is set only when track 0 has
    // nothing. A name that is already playing is not set again, so it is not restarted.
    if (!animation || !*animation) {
        if (current.empty()) record->SetAnimation(nullptr, true, nullptr);
    } else if (current != animation) {
        record->SetAnimation(animation, true, nullptr);
    }
    // Unlike the animation, a missing skin name does not keep the current skin but sets the
    // default one.
    if (!skin || !*skin) record->SetSkinByName(nullptr);
    else if (record->GetSkinName() != skin) record->SetSkinByName(skin);
    // The record is marked before Pose, so that a changed animation is taken into account even if
    // the other arguments equal those of the last draw.
    if (record->currentAnimation != before) record->dirty = true;
    record->Pose(imageIndex, x, y, xscale, yscale, angle, nullptr, nullptr);
    SkeletonDraw(*skeleton, *record->skeleton, colour, alpha, record->angle, x, y);
}

void SkeletonSprite_DrawInstance(const CSprite& sprite, const CSkeletonInstance& source, const char* animation, const char* skin,
                                 float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    CSkeletonSprite* skeleton = sprite.skeleton;
    // The source must be built from this same sprite. The slot indices used further down count on
    // it.
    if (!skeleton || !skeleton->IsLoaded() || source.sprite != skeleton) return;
    SkeletonCurrentScope scope(nullptr);  // a copy reports no animation events
    // Animation, skin and pose are changed on the copy only, so the source instance keeps its
    // state.
    std::unique_ptr<CSkeletonInstance> copy = CSkeletonInstance::CopyFrom(source);
    if (!copy->skeleton) return;
    if (animation && *animation) copy->SetAnimation(animation, true, nullptr);
    const bool named = skin && *skin;
    // The copy starts with the source's skin. It is set again only when no name was given, which
    // selects the default, or when the name differs.
    if (!named || copy->GetSkinName() != skin) copy->SetSkinByName(named ? skin : nullptr);
    copy->Pose(imageIndex, x, y, xscale, yscale, angle, nullptr, &sprite);
    // The source's custom attachments stay shown whatever the skin.
    for (const SkSlot& shown : source.skeleton->slots) {
        // The attachment is looked up by name in the copy, so the copy's slot points to its own
        // attachment and not to one owned by the source. This follows the skin and pose steps so
        // that they cannot replace it. Empty slots and ordinary attachments give null.
        SkRegionAttachment* custom = shown.attachment ? copy->FindCustom(shown.attachment->name.c_str()) : nullptr;
        if (!custom) continue;
        if (!copy->skeleton->skin) copy->SetAttachment(shown.data->name.c_str(), custom->name.c_str(), false);  // its message
        else copy->skeleton->slots[static_cast<size_t>(shown.data->index)].attachment = custom;
    }
    SkeletonDraw(*skeleton, *copy->skeleton, colour, alpha, copy->angle, x, y);
}

void SkeletonSprite_DrawTime(const CSprite& sprite, const char* animation, const char* skin, float time, float x, float y, float xscale,
                             float yscale, float angle, uint32_t colour, float alpha)
{
    CSkeletonSprite* skeleton = sprite.skeleton;
    if (!skeleton || !skeleton->IsLoaded()) return;
    CSkeletonInstance record(skeleton);
    if (!record.skeleton) return;
    // The record is new, so both names are set without comparing them with a current one; null
    // selects the default.
    record.SetAnimation(animation && *animation ? animation : nullptr, true, nullptr);
    record.SetSkinByName(skin && *skin ? skin : nullptr);
    const float d = record.currentAnimation ? record.currentAnimation->duration : 0;
    const float n = static_cast<float>(SkeletonInstance_FPS()) * d;
    // Turns the time into the nearest whole frame. With a duration of 2 and 30 frames a second n
    // is 60, so time 0.51 gives 15.3 and then frame 15. Without an animation, or with one of no
    // length, dividing by d is avoided and frame 0 is used.
    const float index = d > 0 ? std::floor(time / d * n + 0.5f) : 0;
    record.Pose(index, x, y, xscale, yscale, angle, nullptr, &sprite);
    SkeletonDraw(*skeleton, *record.skeleton, colour, alpha, record.angle, x, y);
}

void SkeletonSprite_DrawCollision(const CSprite& sprite, const char* animation, float frame, float x, float y, float xscale, float yscale,
                                  float angle)
{
    CSkeletonSprite* skeleton = sprite.skeleton;
    if (!skeleton || !skeleton->IsLoaded()) return;
    CSkeletonInstance record(skeleton);
    if (!record.skeleton) return;
    record.SetAnimation(animation && *animation ? animation : nullptr, true, nullptr);
    record.Pose(frame, x, y, xscale, yscale, angle, nullptr, &sprite);
    // The bounds are read right after this, so it must follow Pose for the outlines to match the
    // requested frame and position. Only outlines are drawn, so no skin is set.
    record.Refresh();
    SkeletonDraw_Bounds(*record.bounds);
}

// The device side of the pipeline state: the description record, dirty flags, state objects made
// once per distinct description, the built-in shaders' constant buffers and the device lights.
#include "gfx/state_manager.h"

#include <cfloat>
#include <cstring>
#include <utility>
#include <vector>

#include "core/matrix.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/view_state.h"

// Turns numbered render and sampler states into bound Direct3D objects in two steps. The setters
// write raw values into desc_, or into the lights and the ambient colour, and raise bits in
// dirty_. Apply then visits the raised groups, maps their values to the device's numbering, finds
// or makes the matching object and binds it. Constant buffers are uploaded only for draws with the
// built-in shaders, so their bits outlive other draws. Code that changes matrices or bindings
// elsewhere has to raise the bits through MarkDirty, or Apply keeps the old ones.
StateManager g_StateManager;

namespace {

// Each distinct description makes one object; a cache that outgrows kLimit starts over.
template <typename Desc, typename Object>
struct StateCache {
    // Get does not enforce this limit; Apply tests Full before it asks for objects.
    static constexpr size_t kLimit = 64;
    std::vector<std::pair<Desc, GpuPtr<Object>>> entries;

    // Linear search by value, so Desc needs an operator== that covers each field that matters. The
    // returned pointer is borrowed: it stays valid while the entries vector grows, but not after
    // ReleaseAll. A failed make returns null and stores nothing, so the next request for that
    // description tries again.
    template <typename Make>
    Object* Get(const Desc& desc, Make make)
    {
        for (auto& e : entries)
            if (e.first == desc) return e.second.get();
        GpuPtr<Object> object;
        if (!make(desc, &object)) return nullptr;
        entries.emplace_back(desc, std::move(object));
        return entries.back().second.get();
    }
    bool Full() const { return entries.size() >= kLimit; }
};

// Writes one sampler state into its field of the description; false for a state it does not read.
bool SetSamplerField(StateDescription::Sampler& s, int32_t id, uint32_t value)
{
    const auto i = static_cast<int32_t>(value);
    switch (id) {
        case 0: s.magFilter = i; return true;
        case 1: s.minFilter = i; return true;
        case 2: s.addressU = i; return true;
        case 3: s.addressV = i; return true;
        case 4: s.mipFilter = i; return true;
        case 5: s.minLod = RenderState_ToFloat(value); return true;
        case 6: s.maxLod = RenderState_ToFloat(value); return true;
        case 7: s.lodBias = RenderState_ToFloat(value); return true;
        case 8: s.maxAnisotropy = i; return true;
        default: return false;
    }
}

// Takes one byte of a 0xAABBGGRR colour as 0 to 1. For 0xFF0080FF, shift 0 gives red 255/255 =
// 1.0, shift 8 gives green 128/255 = about 0.5 and shift 16 gives blue 0.
float Channel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; }

}  // namespace

struct StateManager::Objects {
    StateCache<GpuBlendDesc, GpuBlendState> blend;
    StateCache<GpuDepthStencilDesc, GpuDepthStencilState> depth;
    StateCache<GpuRasterizerDesc, GpuRasterizerState> raster;
    StateCache<GpuSamplerDesc, GpuSamplerState> sampler;
    // Borrowed pointers into the sampler cache, one per stage. They persist between draws so that
    // CreateSamplers need only refresh the dirty stages; they must be dropped together with the
    // cache that owns them.
    GpuSamplerState* samplers[8] = {};
    GpuPtr<GpuBuffer> matrices, vertexMaterial, lights, pixelMaterial;
};

StateManager::StateManager() : objects_(std::make_unique<Objects>()) {}
// Defined here and not in the header because unique_ptr can only destroy Objects where its full
// definition is visible.
StateManager::~StateManager() = default;

// Values outside the accepted set, such as 0, 12 or 13, become 1 (zero). The description keeps the
// raw value; this mapping runs only when Apply builds the blend description.
int32_t StateManager::BlendFactor(int32_t v) { return (v >= 2 && v <= 11) || v == 14 || v == 15 ? v : 1; }

// Direct3D takes no colour factors in the alpha equation, so each colour factor folds onto its
// alpha counterpart: 3 becomes 5, 4 becomes 6, 9 becomes 7 and 10 becomes 8. Unlisted values
// become 1.
int32_t StateManager::AlphaBlendFactor(int32_t v)
{
    switch (v) {
        case 2: return 2;
        case 3:
        case 5: return 5;
        case 4:
        case 6: return 6;
        case 7:
        case 9: return 7;
        case 8:
        case 10: return 8;
        case 11:
        case 14:
        case 15: return v;
        default: return 1;
    }
}

// Anything outside 1 to 7 becomes 8, the comparison that lets everything pass, so an unset 0 does
// not block drawing.
int32_t StateManager::ComparisonFunc(int32_t v) { return v >= 1 && v <= 7 ? v : 8; }
int32_t StateManager::StencilOp(int32_t v) { return v >= 2 && v <= 8 ? v : 1; }

// Stores the value unchecked and marks its group dirty even when the value is the same as before;
// the caller is expected to pass changes only. Range handling is left to the mapping functions in
// Apply.
void StateManager::SetRenderState(int32_t id, uint32_t value)
{
    const auto i = static_cast<int32_t>(value);
    const bool on = value != 0;
    StateDescription& d = desc_;
    switch (id) {
        case 1:
            d.depthEnable = on;
            if (!version2Game_) d.depthWrite = on;  // older games tie depth writing to the test
            dirty_ |= SM_DIRTY_DEPTH_STENCIL;
            break;
        case 2: d.fillMode = i, dirty_ |= SM_DIRTY_RASTERIZER; break;
        case 4: d.depthWrite = on, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        // Alpha testing belongs to no state object here: the switch and its reference value travel
        // to the pixel shader as constants.
        case 5: d.alphaTest = on, dirty_ |= SM_DIRTY_PIXEL_MATERIAL; break;
        case 6: d.srcBlend = i, dirty_ |= SM_DIRTY_BLEND; break;
        case 7: d.destBlend = i, dirty_ |= SM_DIRTY_BLEND; break;
        case 8: d.cullMode = i, dirty_ |= SM_DIRTY_RASTERIZER; break;
        case 9: d.depthFunc = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 10: d.alphaRef = i, dirty_ |= SM_DIRTY_PIXEL_MATERIAL; break;
        case 12: d.blendEnable = on, dirty_ |= SM_DIRTY_BLEND; break;
        // The vertex and the pixel constants each carry their own fog switch, so both buffers need
        // a new upload.
        case 13: d.fogEnable = on, dirty_ |= SM_DIRTY_PIXEL_MATERIAL | SM_DIRTY_VERTEX_MATERIAL; break;
        case 15: d.fogColour = value, dirty_ |= SM_DIRTY_PIXEL_MATERIAL; break;
        case 17: d.fogStart = RenderState_ToFloat(value), dirty_ |= SM_DIRTY_VERTEX_MATERIAL; break;
        case 18: d.fogEnd = RenderState_ToFloat(value), dirty_ |= SM_DIRTY_VERTEX_MATERIAL; break;
        case 21:
            d.lighting = on;
            lightingCopy_ = on;
            dirty_ |= SM_DIRTY_VERTEX_MATERIAL;
            break;
        case 24: d.colourWriteMask = i, dirty_ |= SM_DIRTY_BLEND; break;
        case 25: d.stencilEnable = on, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 26: d.stencilFail = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 27: d.stencilDepthFail = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 28: d.stencilPass = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 29: d.stencilFunc = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 30: d.stencilRef = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 31: d.stencilReadMask = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 32: d.stencilWriteMask = i, dirty_ |= SM_DIRTY_DEPTH_STENCIL; break;
        case 34: d.srcBlendAlpha = i, dirty_ |= SM_DIRTY_BLEND; break;
        case 35: d.destBlendAlpha = i, dirty_ |= SM_DIRTY_BLEND; break;
        default: break;  // kept by the store only
    }
}

void StateManager::SetSamplerState(int32_t stage, int32_t id, uint32_t value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    // The field is written before the texture test, so a value set on an empty stage is kept and
    // takes effect once a binding marks the stage. For stage 3 the bit is 0x10 << 3 = 0x80.
    if (SetSamplerField(desc_.samplers[stage], id, value) && Graphics::StageTexture(stage)) dirty_ |= SM_DIRTY_SAMPLER0 << stage;
}

void StateManager::SetAllStates(const uint32_t* render, const uint32_t* samplers)
{
    // Id order matters in older games: id 1 also overwrites depthWrite, and id 4, coming later,
    // puts the explicit depth-write value back.
    for (int32_t id = 0; id < kRenderStateCount; ++id) SetRenderState(id, render[id]);
    for (int32_t stage = 0; stage < kTextureStages; ++stage) {
        // Writes the fields directly and marks the stage once afterwards, instead of testing its
        // texture for each state.
        for (int32_t id = 0; id < kSamplerStateCount; ++id)
            SetSamplerField(desc_.samplers[stage], id, samplers[stage * kSamplerStateCount + id]);
        if (Graphics::StageTexture(stage)) dirty_ |= SM_DIRTY_SAMPLER0 << stage;
    }
}

// Fields not assigned here, such as the depth function, stencil and samplers, keep their current
// values, yet their groups are marked too.
void StateManager::SetDefaults()
{
    desc_.srcBlend = desc_.srcBlendAlpha = 2;
    desc_.destBlend = desc_.destBlendAlpha = 1;
    desc_.cullMode = 0;
    desc_.lighting = true;
    desc_.blendEnable = false;
    desc_.depthEnable = true;
    desc_.fillMode = 3;
    dirty_ |= 0x3FFE;
}

// There is a single slot: a second save before the restore replaces the first, so saves cannot be
// nested. Lights and ambient are not part of it.
void StateManager::SaveState() { saved_ = desc_; }

void StateManager::RestoreState()
{
    desc_ = saved_;
    // Lighting() reads this copy and not the description, so it has to follow the restored value.
    lightingCopy_ = desc_.lighting;
    dirty_ |= 0x3FFE;
}

// A light index holds one kind at a time, so this replaces a point light at the same index. The
// enabled flag is left alone, which lets EnableLight come before or after. The colour's alpha byte
// is ignored and set to 1.
void StateManager::SetDirectionalLight(int32_t i, float dx, float dy, float dz, uint32_t colour)
{
    if (i < 0 || i >= 8) return;
    DeviceLight& l = lights_[i];
    l.kind = 0;
    l.x = dx, l.y = dy, l.z = dz, l.range = 0;
    l.colour[0] = Channel(colour, 0), l.colour[1] = Channel(colour, 8), l.colour[2] = Channel(colour, 16), l.colour[3] = 1.0f;
    dirty_ |= SM_DIRTY_LIGHTS;
}

void StateManager::SetPointLight(int32_t i, float x, float y, float z, float range, uint32_t colour)
{
    if (i < 0 || i >= 8) return;
    DeviceLight& l = lights_[i];
    l.kind = 1;
    l.x = x, l.y = y, l.z = z, l.range = range;
    l.colour[0] = Channel(colour, 0), l.colour[1] = Channel(colour, 8), l.colour[2] = Channel(colour, 16), l.colour[3] = 1.0f;
    dirty_ |= SM_DIRTY_LIGHTS;
}

void StateManager::EnableLight(int32_t i, bool on)
{
    if (i >= 0 && i < 8) lights_[i].enabled = on;
    dirty_ |= SM_DIRTY_LIGHTS;
}

void StateManager::SetAmbient(uint32_t colour)
{
    ambient_[0] = Channel(colour, 0), ambient_[1] = Channel(colour, 8), ambient_[2] = Channel(colour, 16), ambient_[3] = 1.0f;
    dirty_ |= SM_DIRTY_LIGHTS;
}

namespace {

// Uploads `bytes` into a constant buffer made on first use; false when it cannot be made.
bool Upload(GpuPtr<GpuBuffer>& buffer, const void* bytes, uint32_t size)
{
    if (!buffer) {
        GpuBufferDesc d;
        d.byteWidth = size;
        d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
        if (!GR_REPORT(GR_Device()->CreateBuffer(d, bytes, &buffer), "GR_D3D_Device->CreateBuffer")) return false;
        return true;
    }
    // The buffer's size was fixed by the first upload, so later calls for the same buffer must
    // pass the same size.
    GR_Context()->UpdateBuffer(*buffer, 0, bytes, size);
    return true;
}

}  // namespace

// Without a device or context it returns with the dirty bits intact, so the changes are applied by
// a later call.
void StateManager::Apply(bool builtin)
{
    GpuDevice* device = GR_Device();
    GpuContext* ctx = GR_Context();
    if (dirty_ == 0 || !device || !ctx) return;
    Objects& o = *objects_;
    // Tested before any lookup because emptying a cache midway would release objects already
    // picked for this draw. A cache can pass the limit a little: with 63 samplers stored the test
    // passes, and eight new stages bring it to 71.
    if (o.blend.Full() || o.depth.Full() || o.raster.Full() || o.sampler.Full()) {
        // Start the caches over; everything is made and bound again below.
        ReleaseAll();
        // ReleaseAll also dropped the constant buffers, so their bits are raised as well; if this
        // draw does not use a built-in shader, they wait for one that does.
        dirty_ |= ~0u;
    }
    const StateDescription& d = desc_;

    if (builtin) {
        // None of the setters raises this bit; it arrives through MarkDirty or the cache restart
        // above. The buffer holds world, world-view and world-view-projection, 16 floats each, in
        // that order.
        if (dirty_ & SM_DIRTY_MATRICES) {
            const Matrix4 world = GR_Matrix_Get(GR_MATRIX_WORLD);
            const Matrix4 worldView = Matrix_Multiply(world, GR_Matrix_Get(GR_MATRIX_VIEW));
            const Matrix4 wvp = Matrix_Multiply(worldView, GR_Matrix_Get(GR_MATRIX_PROJECTION));
            float m[48];
            std::memcpy(m, world.m, 64);
            std::memcpy(m + 16, worldView.m, 64);
            std::memcpy(m + 32, wvp.m, 64);
            if (Upload(o.matrices, m, sizeof m)) ctx->VSSetConstantBuffer(0, o.matrices.get());
        }
        if (dirty_ & SM_DIRTY_VERTEX_MATERIAL) {
            // The shader gets the reciprocal of the fog range: start 100 and end 300 give 1/200 =
            // 0.005. An empty or reversed range uses 1 to avoid dividing by zero or a negative
            // scale. Direct3D constant buffers are sized in multiples of 16 bytes, hence the size
            // check.
            struct {
                int32_t lighting, fog;
                float fogStart, rcpFogRange;
            } vm{d.lighting ? 1 : 0, d.fogEnable ? 1 : 0, d.fogStart, d.fogEnd - d.fogStart > 0 ? 1.0f / (d.fogEnd - d.fogStart) : 1.0f};
            static_assert(sizeof vm == 16);
            if (Upload(o.vertexMaterial, &vm, sizeof vm)) ctx->VSSetConstantBuffer(1, o.vertexMaterial.get());
        }
        if (dirty_ & SM_DIRTY_LIGHTS) {
            // Four ambient floats, then eight directional slots and eight point slots of 8 floats
            // each: 132 floats, 528 bytes. A light keeps its index in the table of its kind, so
            // point light 2 starts at float 4 + 64 + 16 = 84.
            float lb[4 + 64 + 64];
            std::memcpy(lb, ambient_, sizeof ambient_);
            for (int kind = 0; kind < 2; ++kind) {
                for (int i = 0; i < 8; ++i) {
                    float* e = lb + 4 + kind * 64 + i * 8;
                    const DeviceLight& l = lights_[i];
                    if (l.enabled && l.kind == kind) {
                        const float v[8] = {l.x, l.y, l.z, l.range, l.colour[0], l.colour[1], l.colour[2], l.colour[3]};
                        std::memcpy(e, v, sizeof v);
                    } else {
                        // A disabled light, or one of the other kind, still fills its slot, with
                        // zero colour, so no uninitialised floats reach the shader.
                        const float v[8] = {0, 1, 0, 1, 0, 0, 0, 0};
                        std::memcpy(e, v, sizeof v);
                    }
                }
            }
            static_assert(sizeof lb == 528);
            if (Upload(o.lights, lb, sizeof lb)) ctx->VSSetConstantBuffer(2, o.lights.get());
        }
        if (dirty_ & SM_DIRTY_PIXEL_MATERIAL) {
            // Field order follows the shader's 16-byte registers: the fog switch and three colour
            // floats fill the first, the alpha test pair and padding the second. The reference is
            // scaled from 0..255, so 128 becomes about 0.5.
            struct {
                int32_t fog;
                float fogColour[3];
                int32_t alphaTest;
                float alphaRef;
                float pad[2];
            } pm{d.fogEnable ? 1 : 0,
                 {Channel(d.fogColour, 0), Channel(d.fogColour, 8), Channel(d.fogColour, 16)},
                 d.alphaTest ? 1 : 0,
                 static_cast<float>(d.alphaRef) / 255.0f,
                 {0, 0}};
            static_assert(sizeof pm == 32);
            if (Upload(o.pixelMaterial, &pm, sizeof pm)) ctx->PSSetConstantBuffer(0, o.pixelMaterial.get());
        }
    }

    if (dirty_ & SM_DIRTY_BLEND) {
        GpuBlendDesc b;
        b.enable = d.blendEnable;
        b.src = GpuBlend(BlendFactor(d.srcBlend));
        b.dest = GpuBlend(BlendFactor(d.destBlend));
        b.srcAlpha = GpuBlend(AlphaBlendFactor(d.srcBlendAlpha));
        b.destAlpha = GpuBlend(AlphaBlendFactor(d.destBlendAlpha));
        b.writeMask = static_cast<uint8_t>(d.colourWriteMask & 0xF);
        GpuBlendState* state = o.blend.Get(b, [device](const GpuBlendDesc& x, GpuPtr<GpuBlendState>* out) {
            return GR_REPORT(device->CreateBlendState(x, out), "GR_D3D_Device->CreateBlendState");
        });
        const float factor[4] = {0, 0, 0, 0};
        ctx->OMSetBlendState(state, factor, 0xFFFFFFFF);
    }
    if (dirty_ & SM_DIRTY_DEPTH_STENCIL) {
        GpuDepthStencilDesc z;
        z.depthEnable = d.depthEnable;
        z.depthWrite = d.depthWrite;
        z.depthFunc = GpuComparison(ComparisonFunc(d.depthFunc));
        z.stencilEnable = d.stencilEnable;
        z.stencilReadMask = static_cast<uint8_t>(d.stencilReadMask);
        z.stencilWriteMask = static_cast<uint8_t>(d.stencilWriteMask);
        z.front = {GpuStencilOp(StencilOp(d.stencilFail)), GpuStencilOp(StencilOp(d.stencilDepthFail)),
                   GpuStencilOp(StencilOp(d.stencilPass)), GpuComparison(ComparisonFunc(d.stencilFunc))};
        // Both faces share one set of stencil operations; the render states offer no separate
        // back-face values.
        z.back = z.front;
        GpuDepthStencilState* state = o.depth.Get(z, [device](const GpuDepthStencilDesc& x, GpuPtr<GpuDepthStencilState>* out) {
            return GR_REPORT(device->CreateDepthStencilState(x, out), "GR_D3D_Device->CreateDepthStencilState");
        });
        // The stencil reference is passed at binding and is not part of the cached description, so
        // changing it alone makes no new state object.
        ctx->OMSetDepthStencilState(state, static_cast<uint32_t>(d.stencilRef));
    }
    if (dirty_ & SM_DIRTY_RASTERIZER) {
        GpuRasterizerDesc r;
        r.fill = d.fillMode == 1 || d.fillMode == 2 ? GpuFill::kWireframe : GpuFill::kSolid;
        r.cull = d.cullMode == 1 ? GpuCull::kFront : d.cullMode == 2 ? GpuCull::kBack : GpuCull::kNone;
        r.frontCounterClockwise = false;
        r.depthClip = true;
        // Scissoring is on in every rasterizer state, so the scissor rectangle set on the context
        // limits each draw.
        r.scissor = true;
        GpuRasterizerState* state = o.raster.Get(r, [device](const GpuRasterizerDesc& x, GpuPtr<GpuRasterizerState>* out) {
            return GR_REPORT(device->CreateRasterizerState(x, out), "GR_D3D_Device->CreateRasterizerState");
        });
        ctx->RSSetState(state);
    }
    if (dirty_ & SM_DIRTY_SAMPLERS) {
        const int32_t n = CreateSamplers();
        // Binding starts at slot 0 whichever stages changed. If only stage 2 was dirty, n is 3 and
        // stages 0 and 1 are bound again from the pointers kept in the array.
        if (n > 0) ctx->PSSetSamplers(0, static_cast<uint32_t>(n), o.samplers);
    }
    // A draw with other shaders skipped the constant uploads, so those four bits stay raised for
    // the next built-in draw; everything else has been bound.
    dirty_ = builtin ? 0 : dirty_ & (SM_DIRTY_MATRICES | SM_DIRTY_PIXEL_MATERIAL | SM_DIRTY_VERTEX_MATERIAL | SM_DIRTY_LIGHTS);
}

// Refreshes the samplers of the dirty stages, clearing each bit as it goes, and returns the
// highest refreshed stage plus one, or 0 when none was dirty.
int32_t StateManager::CreateSamplers()
{
    GpuDevice* device = GR_Device();
    Objects& o = *objects_;
    int32_t result = 0;
    for (int32_t stage = 0; stage < 8; ++stage) {
        const uint32_t bit = SM_DIRTY_SAMPLER0 << stage;
        if (!(dirty_ & bit)) continue;
        const StateDescription::Sampler& s = desc_.samplers[stage];
        GpuSamplerDesc x;
        // Mip filter 2 selects anisotropic filtering for the whole sampler, overriding the mag and
        // min settings. Otherwise each filter adds its own linear bit, and the defaults of 1, 1, 1
        // give fully linear filtering.
        if (s.mipFilter == 2) x.filter = GPU_FILTER_ANISOTROPIC;
        else
            x.filter = (s.magFilter == 1 ? GPU_FILTER_MAG_LINEAR : 0) | (s.minFilter == 1 ? GPU_FILTER_MIN_LINEAR : 0) |
                       (s.mipFilter == 1 ? GPU_FILTER_MIP_LINEAR : 0);
        x.addressU = s.addressU ? GpuAddress::kClamp : GpuAddress::kWrap;
        x.addressV = s.addressV ? GpuAddress::kClamp : GpuAddress::kWrap;
        x.addressW = GpuAddress::kClamp;
        x.mipLodBias = s.lodBias;
        x.maxAnisotropy = static_cast<uint32_t>(s.maxAnisotropy);
        x.minLod = s.minLod;
        // Direct3D feature levels 9_x accept no upper mip limit other than FLT_MAX, so the
        // requested maximum is used only above 9_3 (0x9300).
        x.maxLod = g_GRDevice.featureLevel <= 0x9300 ? FLT_MAX : s.maxLod;
        o.samplers[stage] = o.sampler.Get(x, [device](const GpuSamplerDesc& desc, GpuPtr<GpuSamplerState>* out) {
            return GR_REPORT(device->CreateSamplerState(desc, out), "");
        });
        dirty_ &= ~bit;
        result = stage + 1;
    }
    return result;
}

// Replacing the whole struct drops the caches, the constant buffers and the borrowed sampler
// pointers together. It raises no dirty bits: a caller that goes on drawing must do so, as Apply
// does, or nothing is made again.
void StateManager::ReleaseAll()
{
    Objects& o = *objects_;
    o = Objects{};
}

void StateManager::Reset()
{
    ReleaseAll();
    // With no bits raised, Apply does nothing until a setter or MarkDirty is called.
    dirty_ = 0;
    desc_ = StateDescription{};
    saved_ = StateDescription{};
    lightingCopy_ = true;
    // The version setting goes back to its default too, so an older game has to call
    // SetVersion2Game(false) again after a reset.
    version2Game_ = true;
    for (DeviceLight& l : lights_) l = DeviceLight{};
    ambient_[0] = ambient_[1] = ambient_[2] = 0;
    ambient_[3] = 1;
}

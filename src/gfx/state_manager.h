#pragma once
// The device side of the pipeline state. The render-state store (render_state.h) hands it its
// changed states one at a time; it keeps them in a description laid out as the device wants them,
// marks which device objects they invalidate, and, right before each draw of the vertex batch
// (Apply), binds blend, depth-stencil, rasterizer and sampler state objects for the description
// and uploads the constant buffers the built-in shaders read. It also holds the device side of the
// 8 lights and one saved copy of the description for the full-screen passes.
//
// State objects are made once per distinct description and kept in a small cache (the device
// returns equal objects for equal descriptions anyway); the cache and the constant buffers are
// released as a whole on device loss and at shutdown (ReleaseAll).
//
// Main thread only.
#include <cstdint>
#include <memory>

// Dirty flags.
constexpr uint32_t SM_DIRTY_MATRICES = 0x1;
constexpr uint32_t SM_DIRTY_BLEND = 0x2;
constexpr uint32_t SM_DIRTY_DEPTH_STENCIL = 0x4;
constexpr uint32_t SM_DIRTY_RASTERIZER = 0x8;
constexpr uint32_t SM_DIRTY_SAMPLER0 = 0x10;  // << stage, stages 0 to 7
constexpr uint32_t SM_DIRTY_SAMPLERS = 0xFF0;
constexpr uint32_t SM_DIRTY_PIXEL_MATERIAL = 0x1000;
constexpr uint32_t SM_DIRTY_VERTEX_MATERIAL = 0x2000;
constexpr uint32_t SM_DIRTY_LIGHTS = 0x4000;

// The description, by render state.
struct StateDescription {
    int32_t srcBlend = 2, destBlend = 1;            // 6, 7
    int32_t srcBlendAlpha = 2, destBlendAlpha = 1;  // 34, 35
    int32_t colourWriteMask = 15;                   // 24
    bool blendEnable = false;                       // 12
    bool depthEnable = true;                        // 1
    int32_t depthFunc = 4;                          // 9
    bool depthWrite = true;                         // 4 (and 1 in older games)
    bool lighting = true;                           // 21
    int32_t cullMode = 0;                           // 8
    int32_t fillMode = 3;                           // 2
    struct Sampler {
        int32_t magFilter = 1, minFilter = 1, mipFilter = 1;  // sampler states 0, 1, 4
        int32_t addressU = 1, addressV = 1;                   // 2, 3
        float minLod = 0, maxLod = 16, lodBias = 0;           // 5, 6, 7
        int32_t maxAnisotropy = 16;                           // 8
    } samplers[8];
    bool alphaTest = false;                                          // 5
    int32_t alphaRef = 0;                                            // 10
    bool fogEnable = false;                                          // 13
    uint32_t fogColour = 0;                                          // 15, 0xAABBGGRR
    float fogStart = 0, fogEnd = 1;                                  // 17, 18
    bool stencilEnable = false;                                      // 25
    int32_t stencilRef = 0;                                          // 30
    int32_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;         // 31, 32
    int32_t stencilFunc = 8;                                         // 29
    int32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;  // 26, 27, 28
};

// One light of the device side.
struct DeviceLight {
    int32_t kind = 0;  // 0 directional, 1 point
    bool enabled = false;
    float x = 0, y = 0, z = 0, range = 0;
    float colour[4] = {0, 0, 0, 1};
};

class StateManager {
public:
    StateManager();
    ~StateManager();

    void SetRenderState(int32_t id, uint32_t value);
    // Marks the stage's sampler dirty only while a texture is bound there (binding marks it too).
    void SetSamplerState(int32_t stage, int32_t id, uint32_t value);
    // Every render state in id order, then every sampler state of stages 0 to 7 (`samplers` holds
    // them stage after stage), each set in turn.
    void SetAllStates(const uint32_t* render, const uint32_t* samplers);
    // Blend one/zero, no culling, lighting on, blending off, depth test on, solid fill; marks
    // everything but the matrices and the lights.
    void SetDefaults();
    void SaveState();
    void RestoreState();
    // Before every draw; `builtin`: the draw uses a built-in shader pair.
    void Apply(bool builtin);
    void ReleaseAll();

    void SetDirectionalLight(int32_t i, float dx, float dy, float dz, uint32_t colour);
    void SetPointLight(int32_t i, float x, float y, float z, float range, uint32_t colour);
    void EnableLight(int32_t i, bool on);
    void SetAmbient(uint32_t colour);

    // Games whose data is older than version 2 turn depth writing on and off with the depth test.
    void SetVersion2Game(bool on) { version2Game_ = on; }
    bool IsVersion2Game() const { return version2Game_; }
    void MarkDirty(uint32_t flags) { dirty_ |= flags; }
    uint32_t Dirty() const { return dirty_; }
    bool Lighting() const { return lightingCopy_; }
    const StateDescription& Description() const { return desc_; }
    // Back to the state at program start (description defaults, nothing made).
    void Reset();

    // The mappings of the renderer's state values to the device's numbering.
    static int32_t BlendFactor(int32_t value);
    static int32_t AlphaBlendFactor(int32_t value);
    static int32_t ComparisonFunc(int32_t value);
    static int32_t StencilOp(int32_t value);

private:
    struct Objects;
    int32_t CreateSamplers();

    uint32_t dirty_ = 0;
    StateDescription desc_;
    StateDescription saved_;
    bool lightingCopy_ = true;
    bool version2Game_ = true;
    DeviceLight lights_[8];
    float ambient_[4] = {0, 0, 0, 1};
    std::unique_ptr<Objects> objects_;
};

extern StateManager g_StateManager;

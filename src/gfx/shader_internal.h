#pragma once
// The records behind game shaders, shared by the shader table (shader.cpp) and the GPU side
// (shader_gpu.cpp). Internal to the renderer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

// One stage's tables and code, owned copies of what its data block holds.
struct ShaderReflection {
    struct ConstantBuffer {
        std::string name;
        uint32_t slot = 0;
        int32_t size = 0;
    };
    struct Uniform {
        std::string name;
        int32_t buffer = 0;  // index among the stage's constant buffers
        int32_t offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        uint32_t index = 0;
    };
    uint32_t header = 0;
    std::vector<ConstantBuffer> buffers;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::string code;
};

struct ShaderConstantBuffer {
    uint32_t slot = 0;
    int32_t size = 0;
    int32_t stage = 0;            // 0 vertex, 1 pixel
    std::vector<uint8_t> shadow;  // `size` bytes, zero at creation
    GpuPtr<GpuBuffer> buffer;     // null while there is no device (or it could not be made)
    bool dirty = true;
};
struct ShaderSampler {
    std::string name;
    int32_t slot = 0;
    int32_t stage = 0;
};
struct ShaderUniform {
    std::string name;
    int32_t buffer = 0;  // into the combined buffer list
    int32_t offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};
// Semantic kinds 1 POSITION .. 12 FOG (0 invalid).
struct ShaderAttribute {
    int32_t kind = 0;
    uint32_t index = 0;
};

struct D3DShader {
    GpuPtr<GpuVertexShader> vertex;
    GpuPtr<GpuPixelShader> pixel;
    ShaderReflection vertexStage, pixelStage;
    std::vector<ShaderConstantBuffer> buffers;  // the vertex stage's first
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderAttribute> attributes;
    struct LayoutEntry {
        int32_t format;
        GpuPtr<GpuInputLayout> layout;  // null: refused (not tried again)
    };
    std::vector<LayoutEntry> layouts;
    int32_t lastLayout = -1;

    // 0 on success (also without a device: the GPU objects come with the next device); -1 the
    // vertex stage, -2 the pixel stage was refused. The compiler's messages go to `log`.
    int32_t CreateGPUObjects(std::string* log);
    void ReleaseGPUObjects();
    void BuildLists();
    // Spreads packed script data into the uniform's place in its buffer's shadow.
    void SetUniformData(int32_t handle, const void* data, int32_t bytes, int32_t languageKind);
    void BindConstantBuffers(GpuContext& ctx);
    GpuInputLayout* GetInputLayout(int32_t format);
};

// The GPU shader table: entries are never removed while the program runs.
std::vector<std::unique_ptr<D3DShader>>& D3DShader_Table();
// Links two stage reflections into a new table entry: its index, or -1 / -2 for a refused stage.
int32_t D3DShader_Create(ShaderReflection vertexStage, ShaderReflection pixelStage, std::string* log);

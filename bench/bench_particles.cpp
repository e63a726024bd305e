// Particles against plain C++ on the same work:
//   - ParticleSystem_UpdateAll with 10,000 live particles whose type grows them, mixes two colours
//     over the life, pulls them down by gravity and wiggles their speed and direction, against a
//     bare loop doing the same arithmetic on an array of the same records with the type's values
//     in locals (goal: under 1 ms a step).
//   - drawing those 10,000 particles of one shape, against writing the same six vertices per
//     particle into the batch directly; the batch submissions per draw are printed (the batch holds
//     24,576 textured vertices, so 60,000 take three). No device is made: the time is the CPU's.
// At exit the ratio (particle time / C++ time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/colour.h"
#include "fx/particle.h"
#include "gfx/vertex_builder.h"
#include "script/random.h"
#include "world/particles/particle_draw.h"

namespace {

constexpr int kParticles = 10'000;
double g_submissions = -1;

RatioReport g_ratios{"particle time / C++ time", "particles", "C++", [](const RatioReport& r) {
                         std::printf("  goal: UpdateAll under 1 ms a step (%.3f ms); draw submissions per draw: %.0f\n",
                                     r.Get("update 10k", true) / 1e6, g_submissions);
                     }};
using Clock = RatioReport::Clock;

// One system whose emitter holds 10,000 particles of a type that lives for ever.
int32_t Scene()
{
    Particle_Reset();
    Random_SetSeed(7);
    const int32_t s = ParticleSystem_NewRecord();
    const int32_t e = ParticleEmitter_Create(s);
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, PT_SHAPE_DISK);
    ParticleType_SetLife(t, 1'000'000'000, 1'000'000'000);
    ParticleType_SetSize(t, 0.5f, 1, 0.0001f, 0.1f);
    ParticleType_SetColour2(t, 0xFF0000, 0x00FF00);
    ParticleType_SetGravity(t, 0.01f, 270);
    ParticleType_SetSpeed(t, 0.5f, 1, 0, 0.2f);
    ParticleType_SetDirection(t, 0, 360, 0, 5);
    ParticleEmitter_SetRegion(s, e, 0, 640, 0, 480, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
    ParticleEmitter_Burst(s, e, t, kParticles);
    return s;
}

void BM_Particles_UpdateAll(benchmark::State& state)
{
    Scene();
    const auto start = Clock::now();
    for (auto _ : state) ParticleSystem_UpdateAll();
    g_ratios.Record(state, "update 10k", true, start);
    Particle_Reset();
}
BENCHMARK(BM_Particles_UpdateAll)->Unit(benchmark::kMicrosecond);

// The same step written out: ageing, motion with gravity and wiggles, size, colour and alpha.
void BM_Cpp_UpdateLoop(benchmark::State& state)
{
    const int32_t s = Scene();
    std::vector<CParticle> list = ParticleSystem_Get(s)->emitters[0]->particles;
    const CParticleType t = *ParticleType_Get(0);
    Particle_Reset();
    constexpr float k = 3.1415927f / 180.0f;
    const auto wave = [](int32_t age, int32_t seed, int32_t m, int32_t period) {
        const float f = static_cast<float>((age + m * seed) % period) / static_cast<float>(period / 4);
        return (f > 2 ? 4 - f : f) - 1;
    };
    const auto start = Clock::now();
    for (auto _ : state) {
        for (CParticle& p : list) {
            if (++p.age >= p.life) p.alive = 0;
            p.xprevious = p.x, p.yprevious = p.y;
            p.speed = std::max(0.0f, p.speed + t.speedIncr);
            const float vx = std::cos(p.direction * k) * p.speed + std::cos(t.gravDir * k) * t.gravAmount;
            const float vy = -std::sin(p.direction * k) * p.speed - std::sin(t.gravDir * k) * t.gravAmount;
            const float a = std::atan2(vy, vx) / k;
            p.direction = a <= 0 ? -a : 360 - a;
            p.direction -= 360 * std::floor(p.direction / 360);
            p.speed = std::sqrt(vx * vx + vy * vy);
            const float d = p.direction + wave(p.age, p.seed, 3, 24) * t.dirWiggle;
            const float v = p.speed + wave(p.age, p.seed, 4, 20) * t.speedWiggle;
            p.x += std::cos(d * k) * v;
            p.y -= std::sin(d * k) * v;
            p.size = std::max(0.0f, p.size + t.sizeIncr);
            p.colour = Colour_Merge(static_cast<uint32_t>(t.colour[0]), static_cast<uint32_t>(t.colour[1]),
                                    std::min(1.0f, static_cast<float>(p.age) / static_cast<float>(p.life)));
            const float c = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
            p.alpha = c < 1 ? (1 - c) * t.alpha1 + c * t.alpha2 : (c - 1) * t.alpha3 + (2 - c) * t.alpha2;
        }
        std::erase_if(list, [](const CParticle& p) { return p.alive == 0; });
        benchmark::DoNotOptimize(list.data());
    }
    g_ratios.Record(state, "update 10k", false, start);
}
BENCHMARK(BM_Cpp_UpdateLoop)->Unit(benchmark::kMicrosecond);

void BM_Particles_Draw(benchmark::State& state)
{
    const int32_t s = Scene();
    Particle_CreateShapeTextures();
    VertexBuilder_Flush();
    const int64_t before = VertexBuilder_GetCounters().submissions;
    const auto start = Clock::now();
    for (auto _ : state) {
        ParticleSystem_Draw(s, 0xFFFFFF, 1);
        VertexBuilder_Flush();
    }
    g_ratios.Record(state, "draw 10k", true, start);
    g_submissions = static_cast<double>(VertexBuilder_GetCounters().submissions - before) / static_cast<double>(state.iterations());
    Particle_Reset();
}
BENCHMARK(BM_Particles_Draw)->Unit(benchmark::kMicrosecond);

// The same vertices (an axis-aligned quad per particle) written into the batch directly.
void BM_Cpp_DrawQuads(benchmark::State& state)
{
    const int32_t s = Scene();
    Particle_CreateShapeTextures();
    const std::vector<CParticle> list = ParticleSystem_Get(s)->emitters[0]->particles;
    D3DTexture* texture = g_Particles.shapeTextures[PT_SHAPE_DISK];
    Particle_Reset();
    const auto start = Clock::now();
    for (auto _ : state) {
        for (const CParticle& p : list) {
            auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, texture, VERTEX_FORMAT_TEXTURED, 6));
            const float h = 32 * p.size, x = std::trunc(p.x), y = std::trunc(p.y);
            const uint32_t c = p.colour | 0xFF000000u;
            v[0] = {0, 0, c, x - h, y - h, 0}, v[1] = {1, 0, c, x + h, y - h, 0}, v[2] = {1, 1, c, x + h, y + h, 0};
            v[3] = v[2], v[4] = {0, 1, c, x - h, y + h, 0}, v[5] = v[0];
        }
        VertexBuilder_Flush();
    }
    g_ratios.Record(state, "draw 10k", false, start);
}
BENCHMARK(BM_Cpp_DrawQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

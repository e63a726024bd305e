// Skeletal animation against plain C++ on the same work:
//   - 100 instances of a 30-bone skeleton mixing two tracks: each frame (begun and ended as the
//     runner does) every instance is stepped, posed (both tracks applied) and its bounds refreshed,
//     then its regions are written into the vertex batch, and the frame end submits the batch to
//     the device (goal: under 2 ms a frame), against a bare loop that computes 30 chained bone
//     transforms per instance with the same trigonometry and writes the same six vertices per bone.
//     The counters split the frame: pose_us (the frame begun, every instance posed and its bounds
//     refreshed), write_us (vertices into the batch), submit_us (the frame end: the batch copied
//     to the device and its draw issued). The variant "drawn" also waits for the device to finish
//     rasterising the frame (a pixel read back), which the software rasteriser of an offscreen run
//     spends apart from the runner's own work.
// At exit the ratio (skeleton time / C++ time) is printed.
#include <benchmark/benchmark.h>

#include "bench_display.h"
#include "ratio_report.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/skeleton.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "world/skeletons/skeleton_draw.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/skeletons/skeleton_sprite.h"

namespace {

constexpr int kInstances = 100, kBones = 30;

RatioReport g_ratios{"skeleton time / C++ time", "skeleton", "C++", [](const RatioReport& r) {
                         std::printf("  goal: 100 skeletons of 30 bones under 2 ms a frame (%.3f ms)\n", r.Get("frame", true) / 1e6);
                     }};
using Clock = RatioReport::Clock;

gamedata::SkeletonDesc Chain()
{
    gamedata::SkeletonDesc d;
    gamedata::SkeletonSkin skin;
    skin.name = "default";
    gamedata::SkeletonAnimation walk, wave;
    walk.name = "walk", wave.name = "wave";
    for (int i = 0; i < kBones; ++i) {
        gamedata::SkeletonBone b;
        b.name = "b" + std::to_string(i), b.parent = i ? "b" + std::to_string(i - 1) : "", b.x = i ? 4.0f : 0.0f;
        d.bones.push_back(b);
        gamedata::SkeletonSlot s;
        s.name = "s" + std::to_string(i), s.bone = b.name, s.attachment = i % 10 == 0 ? "box" : "body";
        d.slots.push_back(s);
        gamedata::SkeletonAttachment body;
        body.slot = s.name, body.name = "body", body.width = 4, body.height = 4;
        gamedata::SkeletonAttachment box;
        box.slot = s.name, box.name = "box", box.type = "boundingbox", box.vertices = {-2, -2, 2, -2, 2, 2, -2, 2};
        skin.attachments.push_back(body);
        skin.attachments.push_back(box);
        for (float t : {0.0f, 0.5f, 1.0f}) {
            gamedata::SkeletonKey rotate;
            rotate.kind = "rotate", rotate.target = b.name, rotate.time = t, rotate.a = t == 0.5f ? 10.0f : 0.0f;
            walk.keys.push_back(rotate);
            gamedata::SkeletonKey move;
            move.kind = "translate", move.target = b.name, move.time = t, move.a = 0, move.b = t == 0.5f ? 1.0f : 0.0f;
            wave.keys.push_back(move);
        }
    }
    d.skins = {skin};
    d.animations = {walk, wave};
    return d;
}

void CreatePage(SkAtlas&, SkAtlasPage& page, const std::string&)
{
    auto* record = new SkeletonPageTexture();
    const std::vector<uint8_t> white(static_cast<size_t>(page.width * page.height * 4), 255);
    record->texture = GR_Texture_Create(page.width, page.height, white.data(), static_cast<uint32_t>(white.size()));
    page.rendererObject = record;
}
void DisposePage(SkAtlasPage& page) { delete static_cast<SkeletonPageTexture*>(page.rendererObject); }

// range(0): 1 waits for the device to rasterise each frame.
void BM_Skeleton_Frame(benchmark::State& state)
{
    const bool drawn = state.range(0) != 0;
    constexpr int kSide = 64;
    constexpr float kMid = kSide / 2;
    BenchDisplay display(kSide, kSide);
    if (!display.ok) {
        state.SkipWithError("no offscreen display");
        return;
    }
    CSkeletonSprite sprite;
    const std::string atlas = "page chain.png 16 16\nregion body 0 0 4 4\n";
    sprite.atlas = SkAtlas::Create(atlas.data(), atlas.size(), "", {CreatePage, DisposePage}, nullptr);
    const std::string json = gamedata::SkeletonJson(Chain());
    sprite.data = SkSkeletonData::ReadJson(json.data(), json.size(), sprite.atlas.get(), nullptr);
    std::vector<std::unique_ptr<CSkeletonInstance>> records;
    for (int i = 0; i < kInstances; ++i) {
        auto r = std::make_unique<CSkeletonInstance>(&sprite);
        r->SetMix("walk", "wave", 0.5f);
        r->SetAnimation("walk", true, nullptr);
        r->SetAnimationOnTrack("wave", 1, true, nullptr);
        records.push_back(std::move(r));
    }
    float frame = 0;
    uint32_t pixel = 0;
    double pose = 0, write = 0, submit = 0;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    const VertexBuilderCounters before = VertexBuilder_GetCounters();
    const auto start = Clock::now();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        GR_StartFrame();
        GR_D3D_SetDeviceViewport(0, 0, kSide, kSide);
        GR_SetupView(0, 0, kSide, kSide, 0);
        frame += 1;
        for (int i = 0; i < kInstances; ++i) records[static_cast<size_t>(i)]->Pose(frame + static_cast<float>(i), kMid, kMid, 1, 1, 15, nullptr, nullptr);
        const auto t1 = Clock::now();
        for (const auto& r : records) SkeletonDraw(sprite, *r->skeleton, 0xFFFFFF, 1, r->angle, kMid, kMid);
        const auto t2 = Clock::now();
        GR_EndFrame(false);
        const auto t3 = Clock::now();
        if (drawn) Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, 1, 1, &pixel);
        pose += seconds(t0, t1), write += seconds(t1, t2), submit += seconds(t2, t3);
    }
    const VertexBuilderCounters after = VertexBuilder_GetCounters();
    const auto n = static_cast<double>(state.iterations());
    state.counters["pose_us"] = pose / n * 1e6;
    state.counters["write_us"] = write / n * 1e6;
    state.counters["submit_us"] = submit / n * 1e6;
    state.counters["draws"] = static_cast<double>(after.submissions - before.submissions) / n;
    if (!drawn) g_ratios.Record(state, "frame", true, start);
    records.clear();
    sprite.data.reset();
    sprite.atlas.reset();
}
BENCHMARK(BM_Skeleton_Frame)->Arg(0)->Arg(1)->ArgName("drawn")->Unit(benchmark::kMicrosecond);

// The same transforms and vertices written by a bare loop.
void BM_Cpp_SkeletonFrame(benchmark::State& state)
{
    std::vector<VertexTextured> out(static_cast<size_t>(kInstances * kBones * 6));
    float frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        frame += 1;
        VertexTextured* v = out.data();
        for (int i = 0; i < kInstances; ++i) {
            float a = 1, b = 0, c = 0, d = -1, wx = 32, wy = 32;
            const float t = std::fmod((frame + static_cast<float>(i)) / 30.0f, 1.0f);
            for (int k = 0; k < kBones; ++k) {
                const float r = (t < 0.5f ? t : 1 - t) * 20 * 0.0174533f, cs = std::cos(r), sn = std::sin(r);
                const float x = k ? 4.0f : 0.0f, y = t;
                wx += a * x + b * y, wy += c * x + d * y;
                const float na = a * cs + b * sn, nb = -a * sn + b * cs, nc = c * cs + d * sn, nd = -c * sn + d * cs;
                a = na, b = nb, c = nc, d = nd;
                const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
                const int order[6] = {0, 1, 2, 2, 3, 0};
                for (int q : order) {
                    const float px = corners[q][0] * a + corners[q][1] * b + wx, py = corners[q][0] * c + corners[q][1] * d + wy;
                    *v++ = VertexTextured{0, 0, 0xFFFFFFFF, px, py, 0};
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    g_ratios.Record(state, "frame", false, start);
}
BENCHMARK(BM_Cpp_SkeletonFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// libFuzzer target: the effect descriptor reader over arbitrary text. Whatever it accepts must give
// a descriptor whose counts and stored values agree: defaults of numbers and of sampler names hold
// exactly elements x max(arraysize, 1) values when present, and the kind names its target.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "core/report_hook.h"
#include "gfx/effect_descriptor.h"

namespace {
void Quiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Report_SetHook(Quiet);
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"filter", R"({"name":"fx_wave","type":"filter","parameters":[{"name":"g_Amp","type":"float","elements":1,"default":0.5,)"
                   R"("min":0,"max":1},{"name":"g_Col","type":"float","elements":4,"defaults":[1,0,0,1]},{"name":"g_Tex","type":)"
                   R"("sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},7]})"},
        {"effect", R"({"name":"effect_glow","type":"effect","displayname":"Glow","parameters":[{"name":"on","type":"bool",)"
                   R"("elements":1,"arraysize":3,"defaults":[true,false]},{"name":"n","type":"int","elements":2,"default":[3]}]})"},
        {"broken", R"({"name": "x", "type": "filter", "parameters": [ {"name": )"},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EffectDescriptor d;
    EffectDescriptor_Parse(reinterpret_cast<const char*>(data), size, &d);
    if (d.kind == EFFECT_KIND_SCRIPT && d.target != d.name) std::abort();
    if (d.kind == EFFECT_KIND_FILTER && d.target != d.name + "_shader") std::abort();
    for (const EffectParameterDesc& p : d.params) {
        const size_t count = static_cast<size_t>(p.Count());
        if (!p.hasDefaults) continue;
        const size_t stored = p.type == EFFECT_PARAM_SAMPLER ? p.samplerDefaults.size() : p.defaults.size();
        if (stored != count) std::abort();
    }
    return 0;
}

// Particle simulation: random values in ranges, emission over regions, particles made at a point,
// and one step of a system (ageing with step and death spawns, motion, size, colour, alpha, then
// the stream). The order of the random draws is fixed, so one seed gives the same particles.
#include <algorithm>
#include <cmath>

#include "core/colour.h"
#include "core/console.h"
#include "core/value_convert.h"
#include "fx/particle.h"
#include "script/error.h"
#include "script/profiler.h"
#include "script/random.h"

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr int32_t kGrowStep = 100;  // single additions grow a particle list by this much

// min + a draw in [0, 1) times the span, or min without a draw when the span is not positive.
float Uniform(float min, float max)
{
    if (max - min <= 0) return min;
    return static_cast<float>(min + Random_NextReal(1) * (static_cast<double>(max) - min));
}

// One sample of a gaussian bump over [-3, 3), by rejection.
float GaussianSample()
{
    float g;
    double p;
    do {
        g = static_cast<float>((Random_NextReal(1) - 0.5) * 6);
        p = std::exp(-(g * g) * 0.5);
    } while (!(p > Random_NextReal(1)));
    return g;
}

float RandomInRange(float min, float max, int32_t distribution)
{
    if (max - min <= 0) return min;
    if (distribution == PS_DISTR_GAUSSIAN || distribution == PS_DISTR_INVGAUSSIAN) {
        float g = GaussianSample();
        if (distribution == PS_DISTR_GAUSSIAN) g += 3;  // the bump centred in [0, 6)
        else if (g < 0) g += 6;                         // its two halves swapped: dense at the ends
        return min + g * (1.0f / 6.0f) * (max - min);
    }
    return static_cast<float>(min + Random_NextReal(1) * (static_cast<double>(max) - min));
}

int32_t RandomByte(int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(RandomInRange(static_cast<float>(lo), static_cast<float>(hi), PS_DISTR_LINEAR));
}

void UpdateColour(CParticle& p, const CParticleType& t)
{
    const int32_t* c = t.colour;
    const auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (p.age > 0 && p.life > 0) {
        const float age = static_cast<float>(p.age), life = static_cast<float>(p.life);
        if (t.colourMode == PARTICLE_COLOUR_TWO) {
            p.colour = Colour_Merge(u(c[0]), u(c[1]), std::min(1.0f, age / life));
        } else if (t.colourMode == PARTICLE_COLOUR_THREE) {
            const float f = std::min(2.0f, 2 * age / life);
            p.colour = f < 1 ? Colour_Merge(u(c[0]), u(c[1]), f) : Colour_Merge(u(c[1]), u(c[2]), f - 1);
        }
        return;
    }
    switch (t.colourMode) {
        case PARTICLE_COLOUR_ONE:
        case PARTICLE_COLOUR_TWO:
        case PARTICLE_COLOUR_THREE: p.colour = u(c[0]); break;
        case PARTICLE_COLOUR_RGB: {
            const int32_t r = RandomByte(c[0], c[1]);
            const int32_t g = RandomByte(c[2], c[3]);
            const int32_t b = RandomByte(c[4], c[5]);
            p.colour = Colour_MakeRGB(u(r), u(g), u(b));
            break;
        }
        case PARTICLE_COLOUR_HSV: {
            const auto byte = [](int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)); };
            const float h = byte(RandomByte(c[0], c[1]));
            const float s = byte(RandomByte(c[2], c[3]));
            const float v = byte(RandomByte(c[4], c[5]));
            p.colour = Colour_FromHSV(ColourHSV{h, s, v});
            break;
        }
        case PARTICLE_COLOUR_MIX: p.colour = Colour_Merge(u(c[0]), u(c[1]), static_cast<float>(Random_NextReal(1))); break;
        default: break;
    }
}

// A new particle of type `type` at (x, y); all zero (and so removed in the next step) when the type
// does not exist.
void InitParticle(CParticle& p, float x, float y, int32_t type)
{
    p = CParticle{};
    const CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    p.alive = 1;
    p.type = type;
    p.speed = Uniform(t->speedMin, t->speedMax);
    p.direction = Uniform(t->dirMin, t->dirMax);
    p.angle = Uniform(t->angMin, t->angMax);
    // As a float the largest life rounds up past the int32 range.
    p.life = Real_ClampInt32(Uniform(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax)));
    p.age = 0;
    UpdateColour(p, *t);
    p.alpha = t->alpha1;
    p.size = Uniform(t->sizeMin, t->sizeMax);
    p.image = t->random ? static_cast<int32_t>(Random_NextInt(10000)) : t->frame;
    p.seed = static_cast<int32_t>(Random_NextInt(100000));
}

CParticleEmitter* EmitterOf(int32_t system, int32_t emitter)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    return s && emitter >= 0 && emitter < s->EmitterCount() ? s->emitters[static_cast<size_t>(emitter)].get() : nullptr;
}

// How many particles a spawn number makes: n for n > 0, one with chance 1/|n| for n < 0.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0) return n;
    const double magnitude = -static_cast<double>(n);
    return static_cast<int32_t>(Random_NextReal(1) * magnitude) == 0 ? 1 : 0;
}

// The type of a run of particles: consecutive particles mostly share one, so it is looked up once
// for each run, with what a step needs of it worked out once too.
class TypeOfRun {
public:
    const CParticleType* Get(int32_t type)
    {
        if (type != type_ || !known_) {
            type_ = type;
            known_ = true;
            t_ = ParticleType_Get(type);
            spawns_ = t_ && (t_->deathNumber != 0 || t_->stepNumber != 0);
            gravityX_ = gravityY_ = 0;
            if (t_ && t_->gravAmount != 0) {
                const float gd = t_->gravDir * kDegToRad;
                gravityX_ = std::cos(gd) * t_->gravAmount;
                gravityY_ = std::sin(gd) * t_->gravAmount;
            }
        }
        return t_;
    }
    bool Spawns() const { return spawns_; }  // on death or on each step
    float GravityX() const { return gravityX_; }
    float GravityY() const { return gravityY_; }  // upwards

private:
    int32_t type_ = 0;
    bool known_ = false;
    const CParticleType* t_ = nullptr;
    bool spawns_ = false;
    float gravityX_ = 0, gravityY_ = 0;
};

void Age(int32_t system, int32_t emitter)
{
    TypeOfRun run;
    // Spawning may grow this very list (the emitter stays): the particle is read again after each
    // spawn.
    std::vector<CParticle>& list = EmitterOf(system, emitter)->particles;
    for (size_t i = 0; i < list.size(); ++i) {
        CParticle& p = list[i];
        ++p.age;
        const bool dies = p.age >= p.life;
        if (dies) p.alive = 0;
        run.Get(p.type);
        if (!run.Spawns()) continue;
        const float x = p.x, y = p.y;
        const int32_t ownType = p.type;
        if (dies) {
            const CParticleType* t = ParticleType_Get(ownType);
            if (t && t->deathNumber != 0) {
                const int32_t deathType = t->deathType, count = SpawnCount(t->deathNumber);
                if (count > 0) Particle_CreateAt(system, x, y, deathType, count);
            }
        }
        const CParticle& q = list[i];
        const CParticleType* t = ParticleType_Get(ownType);
        if (!q.alive || !t || t->stepNumber == 0) continue;
        const int32_t stepType = t->stepType, count = SpawnCount(t->stepNumber);
        if (count <= 0) continue;
        if (stepType == ownType) Error_Report("Error: a particle cannot spawn another of the same type");
        else Particle_CreateAt(system, x, y, stepType, count);
    }
    std::erase_if(list, [](const CParticle& p) { return p.alive == 0; });
}

// The triangle wave of a wiggle: ((age + k x seed) mod period) / (period / 4), folded at 2, minus 1;
// in [-1, 1].
float WiggleAt(int64_t phase, int32_t period)
{
    const float f = static_cast<float>(phase) / static_cast<float>(period / 4);
    return (f > 2 ? 4 - f : f) - 1;
}

float Wiggle(int32_t age, int32_t seed, int32_t k, int32_t period)
{
    return WiggleAt((static_cast<int64_t>(age) + static_cast<int64_t>(k) * seed) % period, period);
}

// The wave of one period at every phase the remainder can take (-(period - 1) to period - 1), the
// same values Wiggle works out, looked up by the step of each particle.
template <int32_t Period>
class WiggleTable {
public:
    WiggleTable()
    {
        for (int32_t i = 0; i < 2 * Period - 1; ++i) wave_[i] = WiggleAt(i - (Period - 1), Period);
    }
    float operator()(int32_t age, int32_t seed, int32_t k) const
    {
        return wave_[(static_cast<int64_t>(age) + static_cast<int64_t>(k) * seed) % Period + (Period - 1)];
    }

private:
    float wave_[2 * Period - 1];
};
const WiggleTable<24> kDirectionWiggle;
const WiggleTable<20> kSpeedWiggle;

// The motion of a particle of type t (run holds t): speed, direction and angle, gravity, then the
// position with both wiggles.
inline void Move(CParticle& p, const CParticleType* t, const TypeOfRun& run)
{
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed = std::max(0.0f, p.speed + t->speedIncr);
    p.direction += t->dirIncr;
    p.angle += t->angIncr;
    if (t->gravAmount != 0) {
        const float d = p.direction * kDegToRad;
        const float vx = std::cos(d) * p.speed + run.GravityX();
        const float vy = -std::sin(d) * p.speed - run.GravityY();
        if (vx != 0) {
            const float a = std::atan2(vy, vx) * 180.0f / 3.1415927f;
            p.direction = a <= 0 ? -a : 360 - a;
        } else if (vy > 0) {
            p.direction = 270;
        } else if (vy < 0) {
            p.direction = 90;
        }
        p.direction -= 360 * std::floor(p.direction / 360);
        p.speed = std::sqrt(vx * vx + vy * vy);
    }
    const float direction = p.direction + kDirectionWiggle(p.age, p.seed, 3) * t->dirWiggle;
    const float speed = p.speed + kSpeedWiggle(p.age, p.seed, 4) * t->speedWiggle;
    p.x += std::cos(direction * kDegToRad) * speed;
    p.y -= std::sin(direction * kDegToRad) * speed;
}

// The size, colour and alpha of a particle of type t.
inline void Appear(CParticle& p, const CParticleType* t)
{
    p.size = std::max(0.0f, p.size + t->sizeIncr);
    UpdateColour(p, *t);
    const float c = p.life <= 0 ? 1.0f : 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
    p.alpha = c < 1 ? (1 - c) * t->alpha1 + c * t->alpha2 : (c - 1) * t->alpha3 + (2 - c) * t->alpha2;
}

// Motion, then size, colour and alpha, of every particle whose type exists. The two are separate
// walks: each is short, so the processor overlaps more particles' long chains of maths calls.
void Advance(CParticleEmitter& e)
{
    TypeOfRun run;
    for (CParticle& p : e.particles)
        if (const CParticleType* t = run.Get(p.type)) Move(p, t, run);
    for (CParticle& p : e.particles)
        if (const CParticleType* t = run.Get(p.type)) Appear(p, t);
}

// Age, then Advance, for when no particle can spawn another (no type spawns): a particle that dies
// is dropped, the others move up over it and move; a second walk then sets their size, colour and
// alpha (two short walks, as in Advance).
void AgeAndAdvance(CParticleEmitter& e)
{
    TypeOfRun run;
    std::vector<CParticle>& list = e.particles;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        CParticle& p = list[i];
        ++p.age;
        if (p.age >= p.life || p.alive == 0) continue;
        if (const CParticleType* t = run.Get(p.type)) Move(p, t, run);
        if (kept != i) list[kept] = p;
        ++kept;
    }
    list.resize(kept);
    for (CParticle& p : list)
        if (const CParticleType* t = run.Get(p.type)) Appear(p, t);
}

// Whether a particle of some type makes others when it dies or as it lives.
bool AnyTypeSpawns()
{
    for (const std::unique_ptr<CParticleType>& t : g_Particles.types)
        if (t && (t->deathNumber != 0 || t->stepNumber != 0)) return true;
    return false;
}

// Appends `number` particles at a point to emitter 0 (made when the system has none).
void CreateAtPoint(int32_t system, float x, float y, int32_t type, int32_t number, const uint32_t* colour)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        OutputConsole->Output("part_particles_create :: particle system does not exist!");
        return;
    }
    if (!ParticleType_Exists(type)) {
        OutputConsole->Output("part_particles_create :: particle type does not exist!");
        return;
    }
    if (s->EmitterCount() == 0) ParticleEmitter_Create(system);
    std::vector<CParticle>& list = s->emitters[0]->particles;
    for (int32_t i = 0; i < number; ++i) {
        if (list.size() == list.capacity()) list.reserve(list.capacity() + kGrowStep);
        CParticle& p = list.emplace_back();
        InitParticle(p, x, y, type);
        if (colour) p.colour = *colour;
    }
}

}  // namespace

float ParticleWiggle(int32_t age, int32_t seed, int32_t k, int32_t period) { return Wiggle(age, seed, k, period); }

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    CParticleEmitter* e = EmitterOf(system, emitter);
    if (!e || !e->inUse) return;
    if (number < 0) {
        if (Random_NextInt(number) != 0) return;
        number = 1;
    }
    e->particles.reserve(e->particles.size() + static_cast<size_t>(number));
    const float w = e->xmax - e->xmin, h = e->ymax - e->ymin;
    for (int32_t i = 0; i < number; ++i) {
        float u, v;
        for (;;) {
            u = RandomInRange(0, 1, e->distribution);
            v = RandomInRange(0, 1, e->distribution);
            if (e->distribution == PS_DISTR_INVGAUSSIAN && e->shape != PS_SHAPE_LINE) {
                if (Random_NextReal(1) < 0.5) u = static_cast<float>(Random_NextReal(1));
                else v = static_cast<float>(Random_NextReal(1));
            }
            if (e->shape == PS_SHAPE_ELLIPSE && (v - 0.5f) * (v - 0.5f) + (u - 0.5f) * (u - 0.5f) > 0.25f) continue;
            if (e->shape == PS_SHAPE_DIAMOND && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
            break;
        }
        const float x = e->xmin + w * u;
        const float y = e->ymin + h * (e->shape == PS_SHAPE_LINE ? u : v);
        InitParticle(e->particles.emplace_back(), x, y, type);
    }
}

void Particle_CreateAt(int32_t system, float x, float y, int32_t type, int32_t number)
{
    CreateAtPoint(system, x, y, type, number, nullptr);
}

void Particle_CreateColoured(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number)
{
    CreateAtPoint(system, x, y, type, number, &colour);
}

void ParticleSystem_Update(int32_t system)
{
    const bool spawns = AnyTypeSpawns();
    for (int32_t i = 0; ParticleSystem_Get(system) && i < ParticleSystem_Get(system)->EmitterCount(); ++i) {
        if (spawns) {
            Age(system, i);
            Advance(*EmitterOf(system, i));
        } else {
            AgeAndAdvance(*EmitterOf(system, i));
        }
        CParticleEmitter& e = *EmitterOf(system, i);
        if (e.inUse && e.mode != PARTICLE_MODE_BURST && e.number != 0) ParticleEmitter_Burst(system, i, e.type, e.number);
    }
}

void ParticleSystem_UpdateAll()
{
    ProfilerScope marker(PROFILE_PARTICLES_UPDATE_ALL);
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) {
        const CParticleSystem* s = g_Particles.systems[i].get();
        if (s && s->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
    }
}

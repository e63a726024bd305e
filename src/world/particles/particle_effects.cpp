// The effects on top of the particle systems: each kind sets its types for the size, then makes
// its particles. Types are never cleared, so what one size set stays until it is set again.
#include "world/particles/particle_effects.h"

#include <cmath>

#include "core/clock.h"
#include "fx/particle.h"
#include "script/random.h"
#include "world/instances/builtin_variables.h"
#include "world/layers/layer.h"
#include "world/particles/particle_layer.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace {

// Slots of the 35 types, in the order they are made.
enum EffectType : int32_t {
    // Explosions take two slots for each size: the main type at twice the size and the centre
    // right after it, so a large one uses slots 4 and 5.
    kExplosion = 0,  // main, centre for each size: 0-5
    // From here up to the clouds each kind has three slots, found as base plus size: a medium ring
    // is slot 7. Separate slots let different sizes be on screen with their own settings.
    kRing = 6,
    kEllipse = 9,
    kFirework = 12,  // only the middle one is used
    kSmoke = 15,
    kSmokeUp = 18,
    kStar = 21,
    kSpark = 24,
    kFlare = 27,
    kCloud = 30,
    // Rain and snow have one slot each, because their size changes only how many particles are
    // made.
    kRain = 33,
    kSnow = 34,
};

// The arguments of one effect call with the size already brought into 0 to 2, since the functions
// below index their tables with it unchecked.
struct Effect {
    int32_t system;
    float x, y;
    int32_t size;  // 0 small, 1 medium, 2 large
    uint32_t colour;
    // The share of a 30 frames per second step that one step now covers. Effect_TimeFactor gives 1
    // or less.
    double tau;

    // Amounts per step are multiplied by tau and lives are divided by it, so the distance covered
    // stays the same. At a factor of 0.5, a speed of 4 over 15 steps becomes 2 over 30 steps, 60
    // pixels either way.
    float T(double v) const { return static_cast<float>(v * tau); }
    // A life of n steps at 30 frames per second, rounded halves to even.
    int32_t L(double n) const { return static_cast<int32_t>(std::nearbyint(n / tau)); }
    int32_t Type(int32_t slot) const { return g_Particles.effects.types[slot]; }
    // For particles at the effect's own point and in its colour. Effects that scatter their
    // particles or use another colour call Particle_CreateColoured themselves.
    void Make(int32_t type, int32_t count) const { Particle_CreateColoured(system, x, y, type, colour, count); }
};

// Twenty coloured puffs fly apart while a single dark one grows in the middle.
void Explosion(const Effect& e)
{
    struct Row {
        float s, i, v, k;
        int32_t a, b;
        float j;
    };
    static constexpr Row kRows[3] = {{0.1f, 0.05f, 2, 0.1f, 10, 15, 0.1f}, {0.3f, 0.1f, 4, 0.18f, 12, 17, 0.2f}, {0.4f, 0.2f, 7, 0.2f, 15, 20, 0.4f}};
    const Row& r = kRows[e.size];
    const int32_t main = e.Type(kExplosion + 2 * e.size), centre = e.Type(kExplosion + 2 * e.size + 1);
    ParticleType_SetShape(main, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(main, r.s, r.s, e.T(r.i), 0);
    ParticleType_SetOrientation(main, 0, 360, 0, 0, false);
    ParticleType_SetDirection(main, 0, 360, 0, 0);
    // The puffs start at one speed and lose some each step. At a factor of 1 a medium one starts
    // at 4 and loses 0.18 a step, so after its longest life of 17 steps it still moves outwards at
    // about 0.94.
    ParticleType_SetSpeed(main, e.T(r.v), e.T(r.v), -e.T(r.k), 0);
    ParticleType_SetAlpha2(main, 0.6f, 0);
    ParticleType_SetLife(main, e.L(r.a), e.L(r.b));
    e.Make(main, 20);
    ParticleType_SetShape(centre, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(centre, r.s, r.s, e.T(r.j), 0);
    ParticleType_SetOrientation(centre, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(centre, 0.8f, 0);
    // Both ends of the range are the longest life of the main puffs, so the centre lasts at least
    // as long as they do.
    ParticleType_SetLife(centre, e.L(r.b), e.L(r.b));
    // Uses colour 0, black, and not the colour of the effect.
    Particle_CreateColoured(e.system, e.x, e.y, centre, 0, 1);
}

// Ring and ellipse: a growing ring that fades.
void Ring(const Effect& e, bool ellipse)
{
    // The first index is the ellipse flag, false for the ring's row and true for the ellipse's.
    static constexpr float kGrowth[2][3] = {{0.15f, 0.25f, 0.4f}, {0.2f, 0.35f, 0.6f}};
    static constexpr int32_t kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t t = e.Type((ellipse ? kEllipse : kRing) + e.size);
    ParticleType_SetShape(t, PT_SHAPE_RING);
    ParticleType_SetAlpha2(t, 1, 0);
    // Starts at size 0, so all that is seen comes from the growth: a medium ring adds 0.25 a step
    // and reaches about 3.75 after 15 steps.
    ParticleType_SetSize(t, 0, 0, e.T(kGrowth[ellipse][e.size]), 0);
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    ParticleType_SetLife(t, e.L(kLife[e.size][0]), e.L(kLife[e.size][1]));
    e.Make(t, 1);
}

void Firework(const Effect& e)
{
    struct Row {
        float m;
        int32_t a, b;
        float g;
        int32_t n;
    };
    static constexpr Row kRows[3] = {{3, 15, 25, 0.1f, 75}, {6, 20, 30, 0.15f, 150}, {8, 30, 40, 0.17f, 250}};
    const Row& r = kRows[e.size];
    // The three sizes share this one type, so each firework writes again every setting that
    // depends on the size.
    const int32_t t = e.Type(kFirework + 1);
    ParticleType_SetShape(t, PT_SHAPE_FLARE);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    // Speeds spread from 0.5 up to the maximum of the size, which fills the burst instead of
    // leaving a hollow ring.
    ParticleType_SetSpeed(t, e.T(0.5), e.T(r.m), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    ParticleType_SetLife(t, e.L(r.a), e.L(r.b));
    ParticleType_SetGravity(t, e.T(r.g), 270);
    e.Make(t, r.n);
}

// Smoke, and smoke rising: puffs scattered around the point.
void Smoke(const Effect& e, bool up)
{
    // The size range, the speed range used only by rising smoke, the life, the number of puffs and
    // the width of the square they are scattered over.
    struct Row {
        float s1, s2, v1, v2;
        int32_t a, n, w;
    };
    static constexpr Row kRows[3] = {{0.2f, 0.4f, 3, 4, 25, 6, 10}, {0.4f, 0.7f, 5, 6, 30, 11, 30}, {0.4f, 1, 6, 7, 50, 16, 60}};
    const Row& r = kRows[e.size];
    const int32_t t = e.Type((up ? kSmokeUp : kSmoke) + e.size);
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, r.s1, r.s2, -e.T(0.01), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    ParticleType_SetLife(t, e.L(r.a), e.L(r.a));
    // Plain smoke has slots of its own, so the speed and direction set here do not reach it.
    if (up) {
        ParticleType_SetSpeed(t, e.T(r.v1), e.T(r.v2), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    for (int32_t i = 0; i < r.n; ++i) {
        // The vertical offset is drawn before the horizontal one. Swapping the two lines would
        // change where the puffs land for a given random seed. Half the width is taken off to
        // centre the scatter on the point.
        const double dy = static_cast<double>(Random_NextInt(r.w)) - r.w / 2.0;
        const double dx = static_cast<double>(Random_NextInt(r.w)) - r.w / 2.0;
        Particle_CreateColoured(e.system, static_cast<float>(e.x + dx), static_cast<float>(e.y + dy), t, e.colour, 1);
    }
}

// Star, spark and flare: one shrinking turned shape.
void Glint(const Effect& e, int32_t slot, int32_t shape)
{
    static constexpr float kSize[3][2] = {{0.4f, 0.4f}, {0.75f, 0.75f}, {1.2f, 1.2f}};
    // Matched to the sizes and lives so that the shape reaches nothing just as it dies: 0.4 - 20 *
    // 0.02, 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0. Changing one table calls for changing
    // the others.
    static constexpr float kShrink[3] = {0.02f, 0.03f, 0.04f};
    static constexpr int32_t kLife[3] = {20, 25, 30};
    const int32_t t = e.Type(slot + e.size);
    // The small star's maximum lies below its minimum, so it is always 0.4.
    const float max = slot == kStar && e.size == 0 ? 0.3f : kSize[e.size][1];
    ParticleType_SetShape(t, shape);
    ParticleType_SetSize(t, kSize[e.size][0], max, -e.T(kShrink[e.size]), 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    ParticleType_SetLife(t, e.L(kLife[e.size]), e.L(kLife[e.size]));
    e.Make(t, 1);
}

void Cloud(const Effect& e)
{
    static constexpr float kSize[3] = {2, 4, 8};
    const int32_t t = e.Type(kCloud + e.size);
    ParticleType_SetShape(t, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(t, kSize[e.size], kSize[e.size], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again, so a cloud neither appears nor vanishes
    // abruptly.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    ParticleType_SetLife(t, e.L(100), e.L(100));
    e.Make(t, 1);
}

// Rain and snow fall over the whole room from just above it.
void Weather(const Effect& e, bool snow)
{
    const CRoom* room = Room_Current();
    // Without a current room there is no size to cover, so nothing is made and the type keeps its
    // settings.
    if (!room) return;
    const int32_t t = e.Type(snow ? kSnow : kRain);
    const double h = room->height, w = room->width;
    if (snow) {
        ParticleType_SetShape(t, PT_SHAPE_SNOW);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, e.T(2.5), e.T(3), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        // The life follows the room height so that flakes can cross it: a height of 480 gives 240
        // steps, a path of 600 to 720 pixels at speeds of 2.5 to 3.
        ParticleType_SetLife(t, e.L(h * 0.5), e.L(h * 0.5));
    } else {
        ParticleType_SetShape(t, PT_SHAPE_LINE);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        // The last argument makes the angle relative to the direction, so the line lies along its
        // path.
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, e.T(7), e.T(7), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        // At a height of 480 this is 96 steps of 7, or 672 pixels of fall at a slight slant.
        ParticleType_SetLife(t, e.L(h * 0.2), e.L(h * 0.2));
    }
    static constexpr int32_t kCount[2][3] = {{2, 5, 9}, {1, 3, 7}};
    for (int32_t i = 0; i < kCount[snow][e.size]; ++i) {
        // The range is a fifth wider than the room because rain drifts left as it falls, which
        // would leave the right side bare. Snow drifts both ways, so its range is moved 60 pixels
        // to the left.
        double x = w * Random_NextReal(1) * 1.2;  // x is drawn first
        if (snow) x -= 60;
        // Starts 10 to 30 pixels above the room, so the particles do not appear in view.
        const double y = Random_NextReal(20) - 30;
        Particle_CreateColoured(e.system, static_cast<float>(x), static_cast<float>(y), t, e.colour, 1);
    }
}

// A registered hook takes precedence over the stored fps value.
double MeasuredFps()
{
    const BuiltinVariableHooks& hooks = Variable_BuiltIn_Hooks();
    return hooks.fps ? hooks.fps() : g_World.builtins.global.fps;
}

}  // namespace

double Effect_TimeFactor()
{
    double speed;
    if (layersys::Layer_IsLayerMode()) {
        speed = GameSpeed_GetFPS();
    } else {
        const CRoom* room = Room_Current();
        if (!room) return 1;
        speed = room->speed;
    }
    const double fps = MeasuredFps();
    // Slow games are not scaled, and a measured fps of 0 ends here, before the divisions below.
    if (speed <= 30 || fps <= 30) return 1;
    // The intended speed is used while the game nearly keeps up, the measured one when it falls
    // behind. At a speed of 60, 58 fps gives a ratio of 1.03 and a factor of 30 / 60 = 0.5, while
    // 40 fps gives 1.5 and 30 / 40 = 0.75.
    return speed / fps < 1.2 ? 30 / speed : 30 / fps;
}

void Effect_EnsureResources()
{
    ParticleEffectState& fx = g_Particles.effects;
    const bool layered = layersys::Layer_IsLayerMode();
    // The systems are tested on each call because a script can destroy them like any other system.
    // A replacement gets a new id, which is stored through the reference.
    const auto ensure = [](int32_t& system, float depth) {
        if (ParticleSystem_Exists(system)) return;
        system = ParticleSystem_CreateOnLayer(-1, true);
        ParticleSystem_SetDepth(system, depth);
    };
    ensure(fx.below, layered ? 50.0f : 100000.0f);
    ensure(fx.above, layered ? -15000.0f : -100000.0f);
    // The types are made once, in slot order, and kept even when a system has to be made again.
    if (fx.typesMade) return;
    for (int32_t& t : fx.types) t = ParticleType_Create();
    fx.typesMade = true;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    // Has to come before the ids are read below, since it may replace them.
    Effect_EnsureResources();
    // Sizes 0 and 2 stay as they are and anything else, such as -1 or 7, becomes medium, which
    // keeps the table indices in range.
    const Effect e{below ? g_Particles.effects.below : g_Particles.effects.above, x, y, size == 0 ? 0 : size == 2 ? 2 : 1, colour,
                   Effect_TimeFactor()};
    switch (kind) {
        case 0: Explosion(e); break;
        case 1: Ring(e, false); break;
        case 2: Ring(e, true); break;
        case 3: Firework(e); break;
        case 4: Smoke(e, false); break;
        case 5: Smoke(e, true); break;
        case 6: Glint(e, kStar, PT_SHAPE_STAR); break;
        case 7: Glint(e, kSpark, PT_SHAPE_SPARK); break;
        case 8: Glint(e, kFlare, PT_SHAPE_FLARE); break;
        case 9: Cloud(e); break;
        case 10: Weather(e, false); break;
        case 11: Weather(e, true); break;
        default: break;
    }
}

// Removes the particles only. Both systems and the types stay, ready for the next effect.
void Effect_ClearAll()
{
    ParticleSystem_ClearParticles(g_Particles.effects.below);
    ParticleSystem_ClearParticles(g_Particles.effects.above);
}

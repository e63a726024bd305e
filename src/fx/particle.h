#pragma once
// Particles: the tables of particle systems, emitters and particle types, the assets the game data
// brings (emitter and system assets, chunks "PSEM" and "PSYS"), and the simulation: emission from
// emitters, particles made at a point, and the step that ages, spawns, moves and colours them.
//
// A particle system owns its emitters; an emitter owns the particles it made. A particle type is a
// shared recipe that particles name by index. Systems and types live in tables whose empty slots
// are reused first, so indices stay small and stable; -1 means none everywhere. Angles are degrees,
// counter-clockwise, 0 pointing right (screen y grows downwards: direction d moves by
// (cos d, -sin d)). Colours are 24-bit, red in the low byte; colours from the game data keep an
// alpha byte on top, which the colour mixing drops.
//
// This layer knows nothing of rooms, layers or drawing. What places a system on a room's layer
// (creation, clearing with a new home, destruction, depth changes, room changes), the drawing and
// the effects live with the rooms (world/particles/particle_layer.h, world/particles/particle_effects.h); they use the
// record operations below. Every random number comes from the runner's generator in a fixed order,
// so a seed reproduces every particle.
//
// One record holds all of it (g_Particles) with one reset. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct D3DTexture;
struct TexturePageEntry;

// ---- records ------------------------------------------------------------------------------------

// The built-in shapes, in the order of their names ("pt_shape_pixel" .. "pt_shape_snow").
constexpr int32_t PARTICLE_SHAPE_COUNT = 14;
enum ParticleShape : int32_t {
    PT_SHAPE_PIXEL = 0,
    PT_SHAPE_DISK = 1,
    PT_SHAPE_SQUARE = 2,
    PT_SHAPE_LINE = 3,
    PT_SHAPE_STAR = 4,
    PT_SHAPE_CIRCLE = 5,
    PT_SHAPE_RING = 6,
    PT_SHAPE_SPHERE = 7,
    PT_SHAPE_FLARE = 8,
    PT_SHAPE_SPARK = 9,
    PT_SHAPE_EXPLOSION = 10,
    PT_SHAPE_CLOUD = 11,
    PT_SHAPE_SMOKE = 12,
    PT_SHAPE_SNOW = 13,
};

// Emitter modes, region shapes and distributions.
constexpr int32_t PARTICLE_MODE_SCRIPTED = -1;  // streams whenever its number is not 0
constexpr int32_t PARTICLE_MODE_STREAM = 0;
constexpr int32_t PARTICLE_MODE_BURST = 1;  // bursts once when made from an asset, never streams
enum ParticleRegionShape : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };
enum ParticleDistribution : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };

// Colour modes of a type: which of its six colour parameters p1..p6 it uses.
enum ParticleColourMode : int32_t {
    PARTICLE_COLOUR_ONE = 0,    // p1
    PARTICLE_COLOUR_TWO = 1,    // p1 to p2 over the life
    PARTICLE_COLOUR_THREE = 2,  // p1 to p2 to p3 over the life
    PARTICLE_COLOUR_RGB = 3,    // random: red p1..p2, green p3..p4, blue p5..p6 (0-255)
    PARTICLE_COLOUR_HSV = 4,    // random: hue p1..p2, saturation p3..p4, value p5..p6 (0-255)
    PARTICLE_COLOUR_MIX = 5,    // a random mix of p1 and p2
};

// One live particle. The step advances it; `seed` (0-99999) fixes the phase of its wiggles.
struct CParticle {
    uint8_t alive = 0;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float xprevious = 0, yprevious = 0;
    float speed = 0, direction = 0, angle = 0;
    uint32_t colour = 0;
    float alpha = 0;
    float size = 0;
    int32_t image = 0;
    int32_t seed = 0;
};

// A particle type with the values ParticleType_Clear sets (a new type is cleared). `sprite` -1, or
// any index that names no sprite, draws the built-in shape.
struct CParticleType {
    int32_t sprite = -1;
    int32_t frame = 0;
    bool animate = true;
    bool stretch = false;  // play the animation once over the life
    bool random = false;   // start at a random image
    int32_t shape = PT_SHAPE_PIXEL;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;  // the direction is added to the angle when drawn
    int32_t colourMode = PARTICLE_COLOUR_ONE;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;  // additive blending; the clear leaves it as it is
};

// An emitter of a system. Its particles stay in creation order.
struct CParticleEmitter {
    std::vector<CParticle> particles;
    bool inUse = false;
    const char* name = nullptr;  // emitters made from an asset share the asset's text
    int32_t mode = PARTICLE_MODE_SCRIPTED;
    int32_t number = 0;  // per step or per burst; -n: one particle with chance 1/n
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = PS_DISTR_LINEAR;
    int32_t shape = PS_SHAPE_RECTANGLE;
    int32_t type = 0;
};

// A particle system. Emitter 0 is drawn first. `elementId` names its particle-system element in
// the current room (-1 unbound); the world's layer binding keeps it.
struct CParticleSystem {
    std::vector<std::unique_ptr<CParticleEmitter>> emitters;
    bool oldtonew = true;  // draw the oldest particle first
    float depth = 0;       // depth of the layer it is drawn on
    float x = 0, y = 0;    // drawing offset (emission is not offset)
    bool automaticUpdate = true;
    bool automaticDraw = true;
    int32_t elementId = -1;
    bool ownedByRoom = false;  // destroyed when the room ends

    int32_t EmitterCount() const { return static_cast<int32_t>(emitters.size()); }
};

// An emitter of the game data (one per PSEM record); its particle type was made at load.
struct ParticleEmitterAsset {
    bool present = false;  // false for a record offset of 0: systems skip it
    std::string name;
    int32_t mode = PARTICLE_MODE_STREAM;
    int32_t number = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = PS_DISTR_LINEAR;
    int32_t shape = PS_SHAPE_RECTANGLE;
    int32_t type = -1;
};

// A particle system of the game data (one per PSYS record). The origin and the drawing order are
// reported by particle_get_info and not applied to systems made from it.
struct CParticleSystemAsset {
    std::string name;  // empty for a name offset of 0
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;         // 0: old to new
    std::vector<int32_t> emitters;  // emitter-asset indices, drawn last-first
};

// Live entries, the highest live index (-1 none) and the table length.
struct ParticleTableStats {
    int32_t count = 0;
    int32_t maxIndex = -1;
    int32_t length = 0;
};

// ---- the record ---------------------------------------------------------------------------------

// The effects' systems and types (world/particles/particle_effects.cpp); kept here so that destroying every
// type also forgets the effect types.
constexpr int32_t PARTICLE_EFFECT_TYPE_COUNT = 35;
struct ParticleEffectState {
    int32_t below = -1;
    int32_t above = -1;
    bool typesMade = false;
    int32_t types[PARTICLE_EFFECT_TYPE_COUNT] = {};
};

struct ParticleState {
    std::vector<std::unique_ptr<CParticleSystem>> systems;  // null: an empty slot
    std::vector<std::unique_ptr<CParticleType>> types;      // null: an empty slot
    int32_t emittersInUse = 0;
    std::vector<ParticleEmitterAsset> emitterAssets;
    std::vector<std::optional<CParticleSystemAsset>> systemAssets;  // empty for a record offset of 0
    // Between the end of a room and the start of the next: the name of the layer each persistent
    // system sat on (by system index).
    std::vector<std::optional<std::string>> keptLayerNames;
    ParticleEffectState effects;
    // Drawing resources, made and read by the world's drawing: the built-in shape textures (from
    // start-up to shutdown; a reset keeps them) and the game data's shape images.
    D3DTexture* shapeTextures[PARTICLE_SHAPE_COUNT] = {};
    TexturePageEntry* shapeImages[PARTICLE_SHAPE_COUNT] = {};
};
extern ParticleState g_Particles;

// Frees every system, emitter, type and asset and forgets the shape images and the effects' state
// (game data load, tests). The built-in shape textures stay. No room element is touched: the
// caller frees or forgets the rooms.
void Particle_Reset();

// ---- systems: records ---------------------------------------------------------------------------
// The layer-aware operations (create, clear with a new home, destroy...) are the world's; these
// keep the table.

// A new cleared record in the first empty slot (else one new slot at the end); its index.
int32_t ParticleSystem_NewRecord();
// Frees the record with its emitters and particles and empties the slot. Nothing for a bad index.
void ParticleSystem_FreeRecord(int32_t index);
// Frees every particle and emitter and resets oldtonew, depth, position and the automatic flags.
// The element binding stays.
void ParticleSystem_ResetRecord(int32_t index);
// Null for an index outside the table or an empty slot.
CParticleSystem* ParticleSystem_Get(int32_t index);
bool ParticleSystem_Exists(int32_t index);
ParticleTableStats ParticleSystem_Count();

// Every operation ignores a bad index.
void ParticleSystem_SetDrawOrder(int32_t index, bool oldtonew);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t index, bool on);
void ParticleSystem_SetAutoDraw(int32_t index, bool on);
// Frees every particle of every emitter; the emitters stay.
void ParticleSystem_ClearParticles(int32_t index);
// The particles of all emitters (0 for a bad index).
int32_t ParticleSystem_ParticleCount(int32_t index);
// Adds the emitters of a system asset, its last emitter first (so that emitter 0 is the asset's
// last): each copies the asset emitter's name, mode, number, region and type; a burst emitter
// bursts at once, a stream emitter streams from the next step. Nothing for a bad system or asset.
void ParticleSystem_AddAssetEmitters(int32_t index, int32_t asset);

// ---- emitters (system index, emitter index; bad indices are ignored) ----------------------------

// The first emitter slot not in use (a fresh record: old particles vanish), else a new one; the
// emitter is in use and cleared. -1 for a bad system.
int32_t ParticleEmitter_Create(int32_t system);
// In use only: no name, number 0, type 0, region 0, shape 0, distribution 0, mode scripted.
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
// Takes it out of use; its particles fly on until they die or the slot is reused.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
// Frees every emitter with its particles.
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
// In use only.
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution);
// Type and number, in use or not; a bad system or emitter gets a console line.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Emitters in use across all systems.
int32_t ParticleEmitter_InUseCount();

// ---- types (bad indices are ignored) ------------------------------------------------------------

// A new cleared type in the first empty slot (else one new slot); its index.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
// Frees every type and the table; the effect types are made again by the next effect.
void ParticleType_DestroyAll();
bool ParticleType_Exists(int32_t index);
// Null for a bad index.
CParticleType* ParticleType_Get(int32_t index);
ParticleTableStats ParticleType_Count();
// The defaults of CParticleType, except `additive`, which stays.
void ParticleType_Clear(int32_t index);
// Setters store exactly their values (SetShape also sets sprite -1; the colour setters set the
// colour mode; SetAlpha1 sets all three alphas, SetAlpha2 puts the middle one halfway).
void ParticleType_SetShape(int32_t t, int32_t shape);
void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetScale(int32_t t, float xscale, float yscale);
void ParticleType_SetLife(int32_t t, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t t, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetDirection(int32_t t, float min, float max, float incr, float wiggle);
void ParticleType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t t, float amount, float direction);
void ParticleType_SetColour1(int32_t t, int32_t c);
void ParticleType_SetColour2(int32_t t, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t t, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourRGB(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax);
void ParticleType_SetColourHSV(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax);
void ParticleType_SetColourMix(int32_t t, int32_t c1, int32_t c2);
void ParticleType_SetAlpha1(int32_t t, float a);
void ParticleType_SetAlpha2(int32_t t, float a1, float a2);
void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t t, bool additive);

// ---- assets -------------------------------------------------------------------------------------

// Null outside the table (and for an emitter asset whose record was missing).
const ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index);
const CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index);
int32_t ParticleSystemAsset_Count();

// ---- simulation ---------------------------------------------------------------------------------

// One step of every system that exists and updates automatically, from index 0 up (the table
// length is read again after each), under the profiler's particle marker. The last Update stage.
void ParticleSystem_UpdateAll();
// One step of one system: per emitter, ageing (death and step spawns, the dead removed), motion,
// size, colour and alpha, then the stream.
void ParticleSystem_Update(int32_t system);
// Emits `number` particles of the type over the emitter's region (in use only; -n: one with
// chance 1/n).
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Particles at a point, into emitter 0 (made when the system has none; used even when not in use).
// A missing system or type gets a console line; a number of 0 or less makes none.
void Particle_CreateAt(int32_t system, float x, float y, int32_t type, int32_t number);
// The same, each particle then taking the colour.
void Particle_CreateColoured(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number);
// The wiggle wave of a particle: ((age + k x seed) mod period) / (period / 4) folded at 2, minus 1,
// so in [-1, 1]. Direction uses (3, 24), speed (4, 20), and drawing angle (2, 16) and size (1, 16).
float ParticleWiggle(int32_t age, int32_t seed, int32_t k, int32_t period);

// The particle tables: systems, their emitters, particle types and the assets, with the record's
// reset.
#include <algorithm>

#include "core/console.h"
#include "fx/particle.h"

// Keeps particle systems, their emitters and the particle types in one shared state and hands them
// out by index. Systems and types sit in tables of owned pointers: freeing one leaves a gap that a
// later creation fills, so other indices never shift. An emitter lives inside its system, and
// destroying one only marks it unused until its slot is taken again or the whole list is freed.
// Setters look the record up first and have no effect when it is missing. Assets are only looked
// up here, and their values are copied into live emitters on request.
ParticleState g_Particles;

namespace {

// The first empty slot of a table of owned records, else one new slot at the end.
template <class T>
int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table)
{
    // With a table of [A, empty, C] this finds index 1; with three filled slots it yields 3, one
    // past the end.
    const auto empty = std::find(table.begin(), table.end(), nullptr);
    // The index is taken before the table can grow, because emplace_back may move the storage and
    // invalidate the iterator.
    const auto index = static_cast<int32_t>(empty - table.begin());
    if (empty == table.end()) table.emplace_back();
    // The record is a separate heap object, so pointers to other records stay valid when the table
    // itself is reallocated.
    table[static_cast<size_t>(index)] = std::make_unique<T>();
    return index;
}

template <class T>
T* SlotAt(const std::vector<std::unique_ptr<T>>& table, int32_t index)
{
    // Negative, too large and emptied indices all give null, so callers need a single test. The
    // sign is checked before the cast to an unsigned size.
    return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)].get() : nullptr;
}

template <class T>
ParticleTableStats StatsOf(const std::vector<std::unique_ptr<T>>& table)
{
    ParticleTableStats s;
    s.length = static_cast<int32_t>(table.size());
    // For [A, empty, C] the result is length 3, count 2 and maxIndex 2. With no filled slot,
    // maxIndex keeps the value it starts with.
    for (int32_t i = 0; i < s.length; ++i) {
        if (!table[static_cast<size_t>(i)]) continue;
        ++s.count;
        s.maxIndex = i;
    }
    return s;
}

// Also returns emitters that are marked unused; use EmitterInUse where a destroyed emitter must
// count as missing.
CParticleEmitter* EmitterAt(CParticleSystem* s, int32_t emitter)
{
    return s && emitter >= 0 && emitter < s->EmitterCount() ? s->emitters[static_cast<size_t>(emitter)].get() : nullptr;
}

CParticleEmitter* EmitterInUse(int32_t system, int32_t emitter)
{
    CParticleEmitter* e = EmitterAt(ParticleSystem_Get(system), emitter);
    return e && e->inUse ? e : nullptr;
}

// Puts the settings back to their defaults but leaves inUse and the particle list alone, so
// clearing a live emitter neither frees its slot nor removes its particles.
void ClearEmitter(CParticleEmitter& e)
{
    e.name = nullptr;
    e.number = 0;
    e.type = 0;
    e.xmin = e.xmax = e.ymin = e.ymax = 0;
    e.shape = PS_SHAPE_RECTANGLE;
    e.distribution = PS_DISTR_LINEAR;
    e.mode = PARTICLE_MODE_SCRIPTED;
}

void FreeEmitters(CParticleSystem& s)
{
    // Only emitters still in use are subtracted, since ParticleEmitter_Destroy has already taken
    // the others off the counter. No null test is needed because ParticleEmitter_Create fills each
    // slot it adds.
    for (const std::unique_ptr<CParticleEmitter>& e : s.emitters)
        if (e->inUse) --g_Particles.emittersInUse;
    s.emitters.clear();
    s.emitters.shrink_to_fit();
}

}  // namespace

void Particle_Reset()
{
    ParticleState& p = g_Particles;
    p.systems.clear();
    p.types.clear();
    // Clearing the systems directly bypasses FreeEmitters, so the counter has to be set to zero by
    // hand.
    p.emittersInUse = 0;
    p.emitterAssets.clear();
    p.systemAssets.clear();
    p.keptLayerNames.clear();
    p.effects = ParticleEffectState{};
    std::fill(std::begin(p.shapeImages), std::end(p.shapeImages), nullptr);
}

// ---- systems ----------------------------------------------------------------------------------

int32_t ParticleSystem_NewRecord()
{
    const int32_t index = TakeSlot(g_Particles.systems);
    // The fresh record gets its starting values from the same routine that resets an existing one,
    // so both begin alike.
    ParticleSystem_ResetRecord(index);
    return index;
}

void ParticleSystem_FreeRecord(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // The emitters go first: once the record is destroyed, its list can no longer be used to
    // correct the shared in-use counter.
    FreeEmitters(*s);
    // Only the pointer is released. The empty slot stays in the table and becomes a candidate for
    // the next TakeSlot.
    g_Particles.systems[static_cast<size_t>(index)].reset();
}

// The system keeps its index and its record, so pointers to the system stay valid, but its
// emitters and their particles are gone.
void ParticleSystem_ResetRecord(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    FreeEmitters(*s);
    s->oldtonew = true;
    s->depth = s->x = s->y = 0;
    s->automaticUpdate = s->automaticDraw = true;
}

CParticleSystem* ParticleSystem_Get(int32_t index) { return SlotAt(g_Particles.systems, index); }
bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }
ParticleTableStats ParticleSystem_Count() { return StatsOf(g_Particles.systems); }

void ParticleSystem_SetDrawOrder(int32_t index, bool oldtonew)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->oldtonew = oldtonew;
}

void ParticleSystem_SetPosition(int32_t index, float x, float y)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->x = x, s->y = y;
}

void ParticleSystem_SetAutoUpdate(int32_t index, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutoDraw(int32_t index, bool on)
{
    if (CParticleSystem* s = ParticleSystem_Get(index)) s->automaticDraw = on;
}

// Removes the live particles while the emitters and their settings stay, so the system can go on
// emitting.
void ParticleSystem_ClearParticles(int32_t index)
{
    if (CParticleSystem* s = ParticleSystem_Get(index))
        for (const std::unique_ptr<CParticleEmitter>& e : s->emitters) e->particles.clear();
}

int32_t ParticleSystem_ParticleCount(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return 0;
    size_t n = 0;
    // Emitters marked unused are counted too, since destroying one leaves its particles in place:
    // 10 particles in a live emitter and 5 in a destroyed one give 15.
    for (const std::unique_ptr<CParticleEmitter>& e : s->emitters) n += e->particles.size();
    return static_cast<int32_t>(n);
}

void ParticleSystem_AddAssetEmitters(int32_t index, int32_t asset)
{
    const CParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    // Checking the system once here is what lets the loop use the created emitter without a null
    // test.
    if (!a || !ParticleSystem_Exists(index)) return;
    // Walks the asset's list backwards. On a system with no emitters, a list of assets 4, 7, 9
    // makes emitter 0 from 9, emitter 1 from 7 and emitter 2 from 4.
    for (auto it = a->emitters.rbegin(); it != a->emitters.rend(); ++it) {
        const ParticleEmitterAsset* from = ParticleEmitterAsset_Get(*it);
        // A missing emitter asset is skipped before anything is created, so it leaves no blank
        // emitter behind.
        if (!from) continue;
        const int32_t emitter = ParticleEmitter_Create(index);
        CParticleEmitter* e = EmitterAt(ParticleSystem_Get(index), emitter);
        // The name is borrowed, not copied: it points into the asset's string and is valid only
        // while that string is neither changed nor destroyed.
        e->name = from->name.c_str();
        e->mode = from->mode;
        e->number = from->number;
        e->distribution = from->distribution;
        e->shape = from->shape;
        e->xmin = from->xmin, e->xmax = from->xmax, e->ymin = from->ymin, e->ymax = from->ymax;
        e->type = from->type;
        // Every mode other than stream bursts once, right away, so the region, shape and
        // distribution must already be in place above.
        if (from->mode != PARTICLE_MODE_STREAM) ParticleEmitter_Burst(index, emitter, from->type, from->number);
        else ParticleEmitter_SetStream(index, emitter, from->type, from->number);
    }
}

// ---- emitters -------------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    // Reuses the first emitter marked unused before growing the list, so indices stay low: with
    // emitters 0 and 2 live and 1 destroyed, the new one is 1.
    auto slot = std::find_if(s->emitters.begin(), s->emitters.end(), [](const auto& e) { return !e->inUse; });
    // insert returns an iterator into the possibly moved storage, which keeps slot valid for the
    // lines below. The null entry is filled at once. Replacing an old emitter also drops the
    // particles it still held.
    if (slot == s->emitters.end()) slot = s->emitters.insert(s->emitters.end(), nullptr);
    *slot = std::make_unique<CParticleEmitter>();
    (*slot)->inUse = true;
    ClearEmitter(**slot);
    ++g_Particles.emittersInUse;
    return static_cast<int32_t>(slot - s->emitters.begin());
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* e = EmitterInUse(system, emitter)) ClearEmitter(*e);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    // The in-use test makes a second destroy of the same emitter do nothing, so the counter drops
    // once per emitter. The slot stays, which keeps later emitter indices unchanged.
    if (CParticleEmitter* e = EmitterInUse(system, emitter)) {
        e->inUse = false;
        --g_Particles.emittersInUse;
    }
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    // Unlike destroying emitters one by one, this empties the list, so particles vanish at once
    // and the next emitter created gets index 0.
    if (CParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(*s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return EmitterInUse(system, emitter) != nullptr; }

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                               int32_t distribution)
{
    CParticleEmitter* e = EmitterInUse(system, emitter);
    if (!e) return;
    e->xmin = xmin, e->xmax = xmax, e->ymin = ymin, e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        // The missing system and the missing emitter are reported separately, whereas the other
        // emitter setters here return silently.
        OutputConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    CParticleEmitter* e = EmitterAt(s, emitter);
    if (!e) {
        OutputConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // Only the type and the number are stored; the emitter's mode is not changed here.
    e->type = type;
    e->number = number;
}

int32_t ParticleEmitter_InUseCount() { return g_Particles.emittersInUse; }

// ---- types ------------------------------------------------------------------------------------------

int32_t ParticleType_Create() { return TakeSlot(g_Particles.types); }

void ParticleType_Destroy(int32_t index)
{
    if (ParticleType_Get(index)) g_Particles.types[static_cast<size_t>(index)].reset();
}

// Drops the slots as well as the types, so numbering starts again from 0, whereas
// ParticleType_Destroy leaves a gap. The typesMade flag is cleared too, so that it does not
// outlive the table.
void ParticleType_DestroyAll()
{
    g_Particles.types.clear();
    g_Particles.types.shrink_to_fit();
    g_Particles.effects.typesMade = false;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }
CParticleType* ParticleType_Get(int32_t index) { return SlotAt(g_Particles.types, index); }
ParticleTableStats ParticleType_Count() { return StatsOf(g_Particles.types); }

void ParticleType_Clear(int32_t index)
{
    CParticleType* t = ParticleType_Get(index);
    if (!t) return;
    const bool additive = t->additive;
    // The blend flag and the last three colour entries survive a clear, so they are saved before
    // the whole record is overwritten with defaults.
    const int32_t spare[3] = {t->colour[3], t->colour[4], t->colour[5]};
    *t = CParticleType{};
    t->additive = additive;
    std::copy(std::begin(spare), std::end(spare), t->colour + 3);
}

namespace {

// Runs `set` on the type when it exists.
template <class Fn>
void WithType(int32_t index, Fn set)
{
    // The function runs before this returns, so the setters' lambdas can capture their arguments
    // by reference.
    if (CParticleType* t = ParticleType_Get(index)) set(*t);
}

void SetColours(int32_t index, int32_t mode, std::initializer_list<int32_t> colours)
{
    WithType(index, [&](CParticleType& t) {
        t.colourMode = mode;
        // Overwrites only as many entries as it is given: one colour changes entry 0 and leaves 1
        // to 5 as they were. The longest lists, for RGB and HSV, have six values, so the array
        // must hold at least six.
        std::copy(colours.begin(), colours.end(), t.colour);
    });
}

}  // namespace

void ParticleType_SetShape(int32_t t, int32_t shape)
{
    // Choosing a shape drops the sprite by setting it to -1. ParticleType_SetSprite does not touch
    // the shape in return.
    WithType(t, [&](CParticleType& p) { p.shape = shape, p.sprite = -1; });
}

void ParticleType_SetSprite(int32_t t, int32_t sprite, bool animate, bool stretch, bool random)
{
    WithType(t, [&](CParticleType& p) { p.sprite = sprite, p.animate = animate, p.stretch = stretch, p.random = random; });
}

void ParticleType_SetSize(int32_t t, float min, float max, float incr, float wiggle)
{
    WithType(t, [&](CParticleType& p) { p.sizeMin = min, p.sizeMax = max, p.sizeIncr = incr, p.sizeWiggle = wiggle; });
}

void ParticleType_SetScale(int32_t t, float xscale, float yscale)
{
    WithType(t, [&](CParticleType& p) { p.xscale = xscale, p.yscale = yscale; });
}

void ParticleType_SetLife(int32_t t, int32_t min, int32_t max)
{
    WithType(t, [&](CParticleType& p) { p.lifeMin = min, p.lifeMax = max; });
}

void ParticleType_SetStep(int32_t t, int32_t number, int32_t type)
{
    WithType(t, [&](CParticleType& p) { p.stepNumber = number, p.stepType = type; });
}

void ParticleType_SetDeath(int32_t t, int32_t number, int32_t type)
{
    WithType(t, [&](CParticleType& p) { p.deathNumber = number, p.deathType = type; });
}

void ParticleType_SetSpeed(int32_t t, float min, float max, float incr, float wiggle)
{
    WithType(t, [&](CParticleType& p) { p.speedMin = min, p.speedMax = max, p.speedIncr = incr, p.speedWiggle = wiggle; });
}

void ParticleType_SetDirection(int32_t t, float min, float max, float incr, float wiggle)
{
    WithType(t, [&](CParticleType& p) { p.dirMin = min, p.dirMax = max, p.dirIncr = incr, p.dirWiggle = wiggle; });
}

void ParticleType_SetOrientation(int32_t t, float min, float max, float incr, float wiggle, bool relative)
{
    WithType(t, [&](CParticleType& p) { p.angMin = min, p.angMax = max, p.angIncr = incr, p.angWiggle = wiggle, p.angRelative = relative; });
}

void ParticleType_SetGravity(int32_t t, float amount, float direction)
{
    WithType(t, [&](CParticleType& p) { p.gravAmount = amount, p.gravDir = direction; });
}

void ParticleType_SetColour1(int32_t t, int32_t c) { SetColours(t, PARTICLE_COLOUR_ONE, {c}); }
void ParticleType_SetColour2(int32_t t, int32_t c1, int32_t c2) { SetColours(t, PARTICLE_COLOUR_TWO, {c1, c2}); }
void ParticleType_SetColour3(int32_t t, int32_t c1, int32_t c2, int32_t c3) { SetColours(t, PARTICLE_COLOUR_THREE, {c1, c2, c3}); }
void ParticleType_SetColourRGB(int32_t t, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax)
{
    SetColours(t, PARTICLE_COLOUR_RGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_SetColourHSV(int32_t t, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax)
{
    SetColours(t, PARTICLE_COLOUR_HSV, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_SetColourMix(int32_t t, int32_t c1, int32_t c2) { SetColours(t, PARTICLE_COLOUR_MIX, {c1, c2}); }

void ParticleType_SetAlpha1(int32_t t, float a) { ParticleType_SetAlpha3(t, a, a, a); }
// The middle value is the average of the two ends, so 1 and 0 become 1, 0.5 and 0. Alpha is
// therefore always stored as three values.
void ParticleType_SetAlpha2(int32_t t, float a1, float a2) { ParticleType_SetAlpha3(t, a1, (a1 + a2) * 0.5f, a2); }
void ParticleType_SetAlpha3(int32_t t, float a1, float a2, float a3)
{
    WithType(t, [&](CParticleType& p) { p.alpha1 = a1, p.alpha2 = a2, p.alpha3 = a3; });
}

void ParticleType_SetBlend(int32_t t, bool additive)
{
    WithType(t, [&](CParticleType& p) { p.additive = additive; });
}

// ---- assets -------------------------------------------------------------------------------------------

const ParticleEmitterAsset* ParticleEmitterAsset_Get(int32_t index)
{
    const std::vector<ParticleEmitterAsset>& a = g_Particles.emitterAssets;
    // The table can hold entries that are not present, and these read as missing. The result
    // points into the vector, so it must not be kept across a change to the table.
    return index >= 0 && static_cast<size_t>(index) < a.size() && a[static_cast<size_t>(index)].present ? &a[static_cast<size_t>(index)]
                                                                                                          : nullptr;
}

const CParticleSystemAsset* ParticleSystemAsset_Get(int32_t index)
{
    const auto& a = g_Particles.systemAssets;
    return index >= 0 && static_cast<size_t>(index) < a.size() && a[static_cast<size_t>(index)] ? &*a[static_cast<size_t>(index)] : nullptr;
}

// This is the length of the table, including empty entries, so a loop up to it must still test
// each result of ParticleSystemAsset_Get.
int32_t ParticleSystemAsset_Count() { return static_cast<int32_t>(g_Particles.systemAssets.size()); }

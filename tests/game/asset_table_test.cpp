// The asset table against what the game's code fixes: object indices, names and parents, the
// object tree the code relies on, the sprites and sounds it names by index, and the rooms: the
// placed instances of the creation codes and stage layouts in which the controllers' spawn points,
// bosses and gates stand on floors inside their camera sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/assets/assets.h"
#include "gamedata/writer.h"

namespace asset_table_test {

namespace {

using namespace game::assets;

const ObjectDef& Obj(int32_t index) { return Objects()[static_cast<size_t>(index)]; }

int32_t Index(const char* name)
{
    const int32_t i = ObjectIndex(name);
    EXPECT_GE(i, 0) << name << " is not in the table";
    return i;
}

// True when `object` is `ancestor` or descends from it.
bool IsA(int32_t object, int32_t ancestor)
{
    for (int32_t i = object, guard = 0; i >= 0 && guard < 200; ++guard) {
        if (i == ancestor) return true;
        i = Obj(i).parent ? ObjectIndex(Obj(i).parent) : -1;
    }
    return false;
}

TEST(AssetTable, ObjectIndicesNamesAndParentsTheCodeFixes)
{
    struct Row {
        int32_t index;
        const char* name;
        const char* parent;  // null: the code fixes none
    };
    // Indices with names, and parents where the code states them.
    const Row rows[] = {
        {0, "o_blt_e19", "o_bullet_e"},
        {1, "o_blt_e17", "o_bullet_e"},
        {3, "o_blt_e01", "o_bullet_e"},
        {6, "o_blt_e12", "o_bullet_e"},
        {7, "o_sovek", "o_player"},
        {9, "o_dalix", "o_player"},
        {11, "o_boss01", "o_enemy"},
        {21, "o_blt_e23", "o_bullet_e"},
        {22, "o_blt_e14_hat", nullptr},
        {23, "o_item00", "o_item"},
        {24, "o_enemy", nullptr},
        {25, "o_boss13", "o_enemy"},
        {26, "o_boss06", "o_enemy"},
        {28, "o_bullet_e", nullptr},
        {29, "o_blt_e10", "o_bullet_e"},
        {30, "o_boss04", "o_enemy"},
        {31, "o_blt_e07", "o_bullet_e"},
        {32, "o_blt_e11", "o_bullet_e"},
        {38, "o_boss08", "o_enemy"},
        {39, "o_plat19", "o_plat"},
        {40, "o_blt_e13", "o_bullet_e"},
        {41, "o_boss07", "o_enemy"},
        {44, "o_boss00", "o_enemy"},
        {45, "o_eft00", nullptr},
        {47, "o_view", nullptr},
        {49, "o_boss00_cut", "o_enemy"},
        {52, "o_blt_e14a", "o_bullet_e"},
        {53, "o_boss02", "o_enemy"},
        {54, "o_blt_e02", "o_bullet_e"},
        {57, "o_audio", nullptr},
        {58, "o_blt_e05", "o_bullet_e"},
        {62, "o_boss10", "o_enemy"},
        {64, "o_blt_e26", "o_bullet_e"},
        {65, "o_blt_e25", "o_bullet_e"},
        {68, "o_blt_e00d", "o_blt_e00"},
        {72, "o_boss01a", "o_boss01"},
        {73, "o_boss05a", "o_boss05"},
        {79, "o_blt_e04", "o_bullet_e"},
        {81, "o_blt_e20", nullptr},
        {82, "o_enemy09a", "o_enemy"},
        {85, "o_blt_e03", "o_bullet_e"},
        {90, "o_enemy16", "o_enemy"},
        {94, "o_enemy11", "o_enemy"},
        {95, "o_blt_e22", "o_bullet_e"},
        {96, "o_blt_e18", "o_bullet_e"},
        {97, "o_x", "o_player"},
        {102, "o_boss09", "o_enemy"},
        {104, "o_blt_e15", "o_bullet_e"},
        {105, "o_blt_e27", "o_bullet_e"},
        {106, "o_enemy09", "o_enemy"},
        {109, "o_boss12", "o_enemy"},
        {110, "o_x2", "o_player"},
        {111, "o_boss05", "o_enemy"},
        {112, "o_blt_e28", nullptr},
        {114, "o_blt_e00", "o_bullet_e"},
        {118, "o_boss10a", "o_enemy"},
        {119, "o_blt_e05a", "o_bullet_e"},
        {120, "o_input", nullptr},
        {121, "o_blt_e14_dir", nullptr},
        {126, "o_item01", "o_item"},
        {127, "o_enemy14", "o_enemy"},
        {130, "o_blt_e07a", "o_bullet_e"},
        {131, "o_eft03", nullptr},
        {132, "o_blt_e21", nullptr},
        {133, "o_plat04a", nullptr},
        {134, "o_enemy08", "o_enemy"},
        {135, "o_morv2", "o_enemy"},
        {136, "o_enemy15", "o_enemy"},
        {137, "o_boss01_cut", "o_boss00_cut"},
        {138, "o_stage", nullptr},
        {143, "o_enemy12", "o_enemy"},
        {144, "o_boss03", "o_enemy"},
        {148, "o_blt_e09", "o_bullet_e"},
        {149, "o_eft05", nullptr},
        {150, "o_game", nullptr},
        {153, "o_blt_p01", nullptr},
        {155, "o_enemy04", "o_enemy"},
        {157, "o_blt_e14", "o_bullet_e"},
        {158, "o_blt_p04", nullptr},
        {160, "o_blt_e06", "o_bullet_e"},
        {162, "o_eft06", nullptr},
        {172, "o_player", nullptr},
        {176, "o_boss11", "o_enemy"},
        {178, "o_blt_e08", "o_bullet_e"},
        {180, "o_blt_e24", "o_bullet_e"},
        {182, "o_x_shadow", nullptr},
        {193, "o_eft00a", "o_eft00"},
        // The stage controllers' actor tables by character number (0 x, 1 sovek, 2 dalix, 3 x2),
        // the actors of o_x by its lobj and gobj, and the cutscene's intro actors by stage.
        {142, "o_x_born", nullptr},
        {188, "o_sovek_born", "o_x_born"},
        {197, "o_dalix_born", "o_x_born"},
        {15, "o_x2_born", "o_x_born"},
        {154, "o_x_come", nullptr},
        {117, "o_sovek_come", "o_x_come"},
        {124, "o_dalix_come", "o_x_come"},
        {2, "o_x2_come", "o_x_come"},
        {5, "o_x_leave", nullptr},
        {196, "o_x_go", nullptr},
        {86, "o_boss02_cut", "o_boss00_cut"},
        {93, "o_boss03_cut", "o_boss00_cut"},
        {75, "o_boss04_cut", "o_boss00_cut"},
        {88, "o_boss05_cut", "o_boss00_cut"},
        {195, "o_morv", "o_boss00_cut"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(Obj(r.index).name, r.name);
        if (r.parent) {
            EXPECT_STREQ(Obj(r.index).parent, r.parent);
        }
    }
    // Parents of objects the code names without an index.
    const std::pair<const char*, const char*> named[] = {
        {"o_stage0", "o_stage"},          {"o_stage5", "o_stage"},
        {"o_stage9", "o_stage"},          {"o_plat00", "o_plat"},
        {"o_plat03", "o_plat00"},         {"o_plat10", "o_plat00"},
        {"o_plat13", "o_plat00"},         {"o_plat04", "o_plat"},
        {"o_plat06", "o_plat"},           {"o_enemy12a_hat", "o_enemy12_hat"},
        {"o_blt_e10a", "o_blt_e10"},      {"o_sovek_go", "o_x_go"},
        {"o_dalix_go", "o_x_go"},         {"o_sovek_leave", "o_x_leave"},
        {"o_dalix_leave", "o_x_leave"},   {"o_sovek_shadow", "o_x_shadow"},
        {"o_dalix_shadow", "o_x_shadow"}, {"o_enemy00", "o_enemy"},
        {"o_enemy03", "o_enemy"},         {"o_enemy06", "o_enemy"},
        {"o_enemy10", "o_enemy"},         {"o_blt_e16", "o_bullet_e"},
    };
    for (const auto& [name, parent] : named) EXPECT_STREQ(Obj(Index(name)).parent, parent) << name;
    // The actors of x have no parent.
    for (const char* root : {"o_x_born", "o_x_come", "o_x_leave", "o_x_go"}) EXPECT_EQ(Obj(Index(root)).parent, nullptr) << root;
}

TEST(AssetTable, TheTableIsWholeAndItsNamesAreUnique)
{
    ASSERT_EQ(Objects().size(), 199u);
    ASSERT_EQ(Sprites().size(), 279u);
    ASSERT_EQ(Sounds().size(), 74u);
    std::set<std::string> names;
    for (size_t i = 0; i < Objects().size(); ++i) {
        EXPECT_EQ(Objects()[i].index, static_cast<int16_t>(i));
        EXPECT_TRUE(names.insert(Objects()[i].name).second) << Objects()[i].name;
        if (Objects()[i].parent) {
            EXPECT_GE(ObjectIndex(Objects()[i].parent), 0) << Objects()[i].name;
        }
        EXPECT_LT(Objects()[i].sprite, 279) << Objects()[i].name;
        EXPECT_FALSE(IsA(ObjectIndex(Objects()[i].parent ? Objects()[i].parent : ""), static_cast<int32_t>(i)))
            << Objects()[i].name << " is its own ancestor";
    }
    for (size_t i = 0; i < Sprites().size(); ++i) EXPECT_EQ(Sprites()[i].index, static_cast<int16_t>(i));
    for (size_t i = 0; i < Sounds().size(); ++i) EXPECT_EQ(Sounds()[i].index, static_cast<int16_t>(i));
}

TEST(AssetTable, ObjectTreeAsTheCodeUsesIt)
{
    const int32_t pause = 170, solid = 66, ground = 185;
    // The pause deactivates 170 and its descendants: the play, not the controllers.
    for (int32_t frozen : {172, 24, 28, 138, solid, ground, Index("o_bullet_p"), 60, Index("o_item"), 131, 149, 162, 45})
        EXPECT_TRUE(IsA(frozen, pause)) << Obj(frozen).name;
    // So do the placed emitters and spawners.
    for (int32_t emitter : {22, 42, 59, 74, 83}) EXPECT_TRUE(IsA(emitter, pause)) << Obj(emitter).name;
    for (int32_t free : {47, 57, 120, 150}) EXPECT_FALSE(IsA(free, pause)) << Obj(free).name;
    // The boss gates are solids; the landing scripts find the platforms, the ice, the ladders and the
    // doors as ground tops.
    for (int32_t gate : {Index("o_plat01"), 87, 89, 63, 184, 80, 51}) {
        EXPECT_TRUE(IsA(gate, Index("o_plat01"))) << Obj(gate).name;
        EXPECT_TRUE(IsA(gate, solid)) << Obj(gate).name;
    }
    for (int32_t floor : {69, 190, 39, 36, 133, Index("o_plat04"), Index("o_plat06"), Index("o_plat00")})
        EXPECT_TRUE(IsA(floor, ground)) << Obj(floor).name;
    EXPECT_FALSE(IsA(Index("o_plat05"), solid)) << "an absent timed block must not block anybody";
    EXPECT_FALSE(IsA(Index("o_plat05"), ground));
    // Shots and hitboxes: the enemies meet o_bullet_p and o_hitbox_p.
    for (int32_t shot : {116, 153, 158, 14, 198, 108}) EXPECT_TRUE(IsA(shot, Index("o_bullet_p"))) << Obj(shot).name;
    EXPECT_TRUE(IsA(60, Index("o_hitbox_p")));
    for (int32_t debris : {129, 173}) EXPECT_TRUE(IsA(debris, 162));
    for (int32_t actor : {84, 186, 177}) EXPECT_TRUE(IsA(actor, actor == 84 ? 5 : actor == 186 ? 196 : 182)) << actor;
    // Enemies and bosses under o_enemy, enemy shots and hazards under o_bullet_e (but not the
    // emitter 22 and the markers 121, which the player's collision must not meet).
    for (int32_t enemy : {44, 11, 53, 144, 30, 111, 26, 41, 38, 102, 62, 176, 72, 73, 109, 25, 118, 135, 33, 152, 187, 90, 94, 127})
        EXPECT_TRUE(IsA(enemy, 24)) << Obj(enemy).name;
    for (int32_t shot : {4, 192, 81, 132, 95, 114, 68, 78, 115, 180}) EXPECT_TRUE(IsA(shot, 28)) << Obj(shot).name;
    EXPECT_FALSE(IsA(22, 28));
    EXPECT_FALSE(IsA(121, 28));
    // Persistent controllers.
    for (int32_t c : {47, 57, 120, 150}) EXPECT_TRUE(Obj(c).flags & kPersistent) << Obj(c).name;
}

TEST(AssetTable, SpritesTheCodeNamesByIndex)
{
    struct Row {
        int32_t index;
        int32_t minFrames;
        int32_t width, height;     // 0: any
        int32_t originX, originY;  // -1: any
    };
    const Row rows[] = {
        {154, 2, 8, 18, -1, -1},  // the change gauge: the bottom `at` rows of frame 0, frame 1 full
        {186, 2, 0, 0, -1, -1},   // health point, recoverable point
        {32, 2, 0, 0, -1, -1},    // the resting member's points
        {94, 4, 0, 0, -1, -1},    // portraits by character number
        {22, 4, 0, 0, -1, -1},    //
        {97, 3, 0, 0, -1, -1},    // hit spark
        {119, 3, 0, 0, -1, -1},   // hover flame
        {66, 6, 0, 0, -1, -1},    // the flying form of the block boss's parts
        {165, 7, 0, 0, -1, -1},   // stage portraits
        {220, 8, 0, 0, -1, -1},   // team pictures, plain and chosen
        {29, 2, 0, 0, -1, -1},    //
        {211, 2, 0, 0, -1, -1},   //
        {226, 2, 0, 0, -1, -1},   //
        // Masks of the motion scripts: 2 hw wide, hh high, origin on the bottom row.
        {195, 1, 12, 23, 6, 22},
        {214, 1, 12, 15, 6, 14},
        {171, 1, 12, 21, 6, 20},
        {156, 1, 12, 23, 6, 22},
        {88, 1, 16, 6, 8, 5},
    };
    for (const Row& r : rows) {
        const SpriteDef& s = Sprites()[static_cast<size_t>(r.index)];
        SCOPED_TRACE(r.index);
        EXPECT_GE(s.frames, r.minFrames);
        if (r.width) {
            EXPECT_EQ(s.width, r.width);
        }
        if (r.height) {
            EXPECT_EQ(s.height, r.height);
        }
        if (r.originX >= 0) {
            EXPECT_EQ(s.originX, r.originX);
        }
        if (r.originY >= 0) {
            EXPECT_EQ(s.originY, r.originY);
        }
    }
    // Default sprites as long as the animation tables and drawings of their objects reach.
    const std::pair<const char*, int32_t> frames[] = {
        {"o_x", 56},          {"o_x2", 62},         {"o_x_shadow", 56}, {"o_x2_shadow", 62}, {"o_sovek", 99},  {"o_dalix", 73},
        {"o_sovek_born", 13}, {"o_dalix_born", 14}, {"o_x_go", 8},      {"o_enemy06", 5},    {"o_enemy03", 3}, {"o_enemy10", 2},
        {"o_boss00", 14},     {"o_boss03", 10},     {"o_boss04", 11},   {"o_boss09", 10},    {"o_blt_e24", 3}, {"o_plat04a", 2},
    };
    for (const auto& [name, count] : frames) {
        const ObjectDef& o = Obj(Index(name));
        ASSERT_GE(o.sprite, 0) << name;
        EXPECT_GE(Sprites()[static_cast<size_t>(o.sprite)].frames, count) << name;
    }
    // No two objects share a default sprite, and none takes a sprite the code names by index.
    std::set<int32_t> used;
    for (const ObjectDef& o : Objects())
        if (o.sprite >= 0) {
            EXPECT_TRUE(used.insert(o.sprite).second) << o.name;
        }
    for (int32_t named : {22,  32,  42,  60,  66,  69,  83,  88,  93,  94,  97,  112, 119, 123, 129, 142, 149, 154,
                          160, 165, 171, 173, 185, 186, 194, 195, 211, 213, 214, 220, 221, 222, 226, 255, 277, 278})
        EXPECT_FALSE(used.count(named)) << "sprite " << named;
}

TEST(AssetTable, FrameColoursTellEveryFrameApart)
{
    std::set<uint32_t> seen;
    for (const SpriteDef& s : Sprites())
        for (int32_t f = 0; f < s.frames; ++f) {
            const uint32_t c = FrameColour(s.index, f);
            EXPECT_EQ(c >> 24, 0xFFu);
            EXPECT_NE(c, kOriginMark);
            EXPECT_TRUE(seen.insert(c).second) << "sprite " << s.index << " frame " << f;
        }
}

// How far apart two colours look: the largest difference of a channel.
int Apart(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// The colour that fills most of a frame's opaque pixels: the one a player reads a small flat
// picture by.
uint32_t Fill(const SpriteDef& s, int32_t frame)
{
    std::map<uint32_t, int> counts;
    for (uint32_t p : FramePicture(s, frame))
        if (p >> 24) ++counts[p & 0xFFFFFFu];
    uint32_t most = 0;
    int n = 0;
    for (const auto& [colour, count] : counts)
        if (count > n) most = colour, n = count;
    return most;
}

// The straight-line distance of two colours in RGB (black to white is 441).
double Distance(uint32_t a, uint32_t b)
{
    double sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sum += d * d;
    }
    return std::sqrt(sum);
}

// Frames whose difference tells a player which thing is chosen are filled with colours far apart,
// every two frames of each sprite: the select frame plain and highlighted (29), the stage portraits
// (165), the team pictures of the four characters while chosen and once chosen (220), and the
// HUD's faces of the active and the resting member by character (94, 22).
TEST(AssetTable, FramesAPlayerTellsApartDifferClearly)
{
    constexpr double kClearly = 100;
    for (const int16_t sprite : {29, 165, 220, 94, 22}) {
        const SpriteDef& s = Sprites()[static_cast<size_t>(sprite)];
        ASSERT_GE(s.frames, 2) << sprite;
        for (int32_t a = 0; a < s.frames; ++a)
            for (int32_t b = a + 1; b < s.frames; ++b)
                EXPECT_GE(Distance(Fill(s, a), Fill(s, b)), kClearly) << "sprite " << sprite << ", frames " << a << " and " << b;
    }
}

// Every enemy, boss and enemy shot (and hazard) is edged in a colour far from every floor, wall,
// ladder and ice colour, so that it stands out wherever it stands.
TEST(AssetTable, EnemiesAndShotsStandOutFromTheLevel)
{
    const uint32_t level[] = {FrameColour(82, 0), FrameColour(206, 0), FrameColour(210, 0), FrameColour(87, 0)};
    int checked = 0;
    for (const SpriteDef& s : Sprites()) {
        const std::string name = s.name;
        const bool hostile = name.rfind("spr_enemy", 0) == 0 || name.rfind("spr_boss", 0) == 0 || name.rfind("spr_blt_e", 0) == 0;
        if (!hostile || name == "spr_boss_warning") continue;
        ++checked;
        for (int32_t f = 0; f < s.frames; ++f) {
            const std::vector<uint32_t> picture = FramePicture(s, f);
            ASSERT_EQ(picture.size(), size_t(s.width) * size_t(s.height));
            for (int32_t x = 0; x < s.width; ++x)
                for (const uint32_t edge : {picture[size_t(x)], picture[size_t(s.width) * size_t(s.height - 1) + size_t(x)]})
                    for (uint32_t c : level) ASSERT_GE(Apart(edge, c), 96) << name << " frame " << f << " column " << x;
        }
    }
    EXPECT_GT(checked, 100);
}

// The HUD's marks against what they lie on: health, recoverable health, energy and the gauge
// against the bars' back and the HUD's frame, and the two kinds of health apart.
TEST(AssetTable, TheHudsMarksStandOutFromTheirBars)
{
    struct Pair {
        int32_t sprite, frame, under, underFrame;
    } pairs[] = {{186, 0, 221, 0}, {186, 1, 221, 0}, {186, 0, 186, 1}, {32, 0, 221, 0}, {32, 1, 221, 0}, {32, 0, 32, 1},
                 {129, 0, 221, 0}, {154, 0, 60, 0},  {154, 1, 60, 0},  {154, 0, 154, 1}, {173, 0, 221, 0}};
    for (const Pair& p : pairs)
        EXPECT_GE(Apart(FrameColour(p.sprite, p.frame), FrameColour(p.under, p.underFrame)), 96)
            << p.sprite << "/" << p.frame << " on " << p.under << "/" << p.underFrame;
}

TEST(AssetTable, MusicIsAsLongAsItsLoop)
{
    const std::map<int32_t, std::pair<float, float>> loops = {
        {9, {0, 26.39f}},  {18, {0, 12.77f}}, {56, {0, 12.78f}}, {4, {0, 16.78f}},  {55, {7.7f, 95.41f}}, {68, {0, 4.26f}},
        {32, {0, 33.53f}}, {22, {0, 65.49f}}, {28, {0, 63.89f}}, {29, {0, 58.56f}}, {61, {0, 66.26f}},    {51, {0, 54}},
        {36, {0, 60.01f}}, {41, {0, 74.55f}}, {7, {0, 51.12f}},  {58, {0, 83.35f}}, {25, {0, 31.96f}},
    };
    for (const SoundDef& s : Sounds()) {
        SCOPED_TRACE(s.index);
        const auto it = loops.find(s.index);
        const bool once = s.index == 10 || s.index == 69;  // the cutscene jingle and the ending
        EXPECT_EQ(s.music, it != loops.end() || once);
        if (it != loops.end()) {
            EXPECT_FLOAT_EQ(s.loopStart, it->second.first);
            EXPECT_FLOAT_EQ(s.loopEnd, it->second.second);
            EXPECT_GT(s.seconds, s.loopEnd);
        }
        if (!s.music) {
            EXPECT_LE(s.seconds, 4.0f);
        }
    }
}

// ---- Rooms ----

struct Box {
    double left, top, right, bottom;  // right and bottom exclusive
};

Box BoxOf(const PlacedDef& p)
{
    const SpriteDef& s = Sprites()[static_cast<size_t>(std::max<int16_t>(Obj(p.object).sprite, 0))];
    const double l = p.x - s.originX * p.xscale, t = p.y - s.originY * p.yscale;
    return {std::min(l, l + s.width * p.xscale), std::min(t, t + s.height * p.yscale), std::max(l, l + s.width * p.xscale),
            std::max(t, t + s.height * p.yscale)};
}

// A ground top (185 or a descendant) whose top row is `y` and that covers column x.
bool FloorAt(const RoomDef& room, double x, double y)
{
    for (const PlacedDef& p : room.instances) {
        if (p.object < 0 || !IsA(p.object, 185)) continue;
        const Box b = BoxOf(p);
        if (b.top == y && x >= b.left && x < b.right) return true;
    }
    return false;
}

const RoomDef* RoomNamed(const std::vector<RoomDef>& rooms, const std::string& name)
{
    for (const RoomDef& r : rooms)
        if (r.name == name) return &r;
    return nullptr;
}

TEST(AssetRooms, ScreensAndStagesStandWhereTheFlowExpects)
{
    const std::vector<RoomDef> rooms = Rooms();
    ASSERT_EQ(rooms.size(), 17u);
    auto objects = [&](int32_t room) {
        std::vector<std::string> names;
        for (const PlacedDef& p : rooms[static_cast<size_t>(room)].instances) names.push_back(p.object >= 0 ? Obj(p.object).name : "?");
        return names;
    };
    EXPECT_EQ(objects(0), (std::vector<std::string>{"o_view", "o_logo"}));
    EXPECT_EQ(objects(2), (std::vector<std::string>{"o_title"}));
    EXPECT_EQ(objects(4), (std::vector<std::string>{"o_select"}));
    EXPECT_EQ(objects(5), (std::vector<std::string>{"o_ground", "o_cutscene"}));
    EXPECT_EQ(objects(16), (std::vector<std::string>{"o_end"}));
    for (int32_t stage = 0; stage < 10; ++stage) {
        const RoomDef& r = rooms[static_cast<size_t>(6 + stage)];
        EXPECT_EQ(r.name, "r_stage" + std::to_string(stage));
        EXPECT_EQ(objects(6 + stage).front(), "o_stage" + std::to_string(stage));
        for (const PlacedDef& p : r.instances) {
            ASSERT_GE(p.object, 0) << r.name;
            if (Obj(p.object).sprite < 0) continue;  // a controller without a picture
            const Box b = BoxOf(p);
            EXPECT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= r.width && b.bottom <= r.height)
                << r.name << ": " << Obj(p.object).name << " at " << p.x << ", " << p.y << " leaves the room";
        }
    }
}

TEST(AssetRooms, CreationCodesStandOnTheObjectsTheyTune)
{
    // Per room, the object each code n tunes, from the code's body: `type` and `idle` the crawler,
    // `tx` the track platform, three-argument `init` the timed block, two-argument `init` the gun
    // platform, `time` one of the spawners.
    const char* T = "o_enemy03";
    const char* X = "o_plat04";
    const char* B = "o_plat05";
    const char* G = "o_plat06";
    const char* S = "spawner";
    const std::map<std::string, std::vector<const char*>> codes = {
        {"r_stage0", {T, T, T, T, T, T, T, T, T, T}},
        {"r_stage1", {X, X, X, X, X}},
        {"r_stage2", {T, T, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, G, G, G, G, G, G, G, G, T, T, T, T, T, T}},
        {"r_stage3", {S, S, T, T, T, T, T, T, T, T, T, T}},
        {"r_stage4", {S, S, S, S, S, S, S}},
        {"r_stage5", {S, S, S, B, B, B, B, B, B, S, S, S, S, S, S, S, S, S, T, S}},
        {"r_stage6", {S, S, G, G, G, G, B, B, B, T, T, T}},
        {"r_stage7", {S, S, T, T, T, T, T, T}},
        {"r_stage8", {T, T, T, T, T, T, T, T, T, T, T, T, T, T}},
        {"r_stage9", {X}},
    };
    const std::set<std::string> spawners = {"o_enemy04_hat", "o_enemy12_hat", "o_enemy12a_hat", "o_enemy15_hat"};
    const std::vector<RoomDef> rooms = Rooms();
    size_t total = 0;
    for (const auto& [name, expected] : codes) {
        const RoomDef* r = RoomNamed(rooms, name);
        ASSERT_NE(r, nullptr) << name;
        std::vector<const PlacedDef*> byCode(expected.size(), nullptr);
        for (const PlacedDef& p : r->instances) {
            if (p.code < 0) continue;
            ASSERT_LT(static_cast<size_t>(p.code), expected.size()) << name;
            EXPECT_EQ(byCode[static_cast<size_t>(p.code)], nullptr) << name << " code " << p.code << " placed twice";
            byCode[static_cast<size_t>(p.code)] = &p;
        }
        for (size_t n = 0; n < expected.size(); ++n) {
            ASSERT_NE(byCode[n], nullptr) << name << " code " << n;
            const std::string object = Obj(byCode[n]->object).name;
            if (expected[n] == S) {
                EXPECT_TRUE(spawners.count(object)) << name << " code " << n << ": " << object;
            } else {
                EXPECT_EQ(object, expected[n]) << name << " code " << n;
            }
            ++total;
        }
    }
    EXPECT_EQ(total, 121u);
}

TEST(AssetRooms, SpawnPointsBossesAndGatesStandOnFloorsInsideTheirSections)
{
    const std::vector<RoomDef> rooms = Rooms();
    // A point where the code puts an actor's feet (or an object's origin on its floor), with the
    // camera section the stage has then: -1 leaves a limit at the room's default.
    struct Point {
        int32_t stage;
        int32_t x, y;  // feet: the floor's top row is y + 1
        int32_t minX, maxX, minY, maxY;
    };
    const Point points[] = {
        // Spawn points of the checkpoint tables.
        {0, 128, 2111, -1, 960, 1920, -1},
        {0, 1032, 1167, 960, 1600, 960, 960},
        {0, 1672, 207, 1600, 2240, 0, 0},
        {0, 2960, 879, 2880, 3520, 720, 720},
        {1, 128, 191, -1, 2880, -1, 0},
        {1, 2616, 127, 2560, 2880, -1, 0},
        {1, 3600, 1119, 3520, 4160, 960, -1},
        {2, 128, 191, -1, 2880, -1, 0},
        {2, 2936, 95, 2880, 2880, -1, 240},
        {2, 4576, 575, 4480, 4480, 480, 960},
        {2, 5200, 1119, 5120, 5760, 960, -1},
        {3, 128, 1151, -1, 1920, 960, -1},
        {3, 1976, 671, 1920, 3520, 480, 480},
        {3, 3576, 191, 3520, 4800, -1, 0},
        {3, 5200, 159, 5120, 5120, -1, 720},
        {4, 128, 671, -1, 640, 480, -1},
        {4, 1312, 95, 1280, 1280, -1, 480},
        {4, 2032, 191, 1920, 2880, -1, 0},
        {4, 3280, 159, 3200, 3840, -1, 0},
        {5, 160, 5007, -1, 0, 3120, -1},
        {5, 96, 3279, -1, 320, 3120, 3120},
        {5, 416, 1359, 320, 640, 1200, 1200},
        {5, 1040, 879, 960, 960, -1, 720},
        {6, 128, 671, -1, 1920, 480, -1},
        {6, 2320, 63, 2240, 2240, -1, -1},
        {6, 2640, 191, 2560, 2560, -1, 0},
        {7, 128, 127, -1, 960, -1, 0},
        {7, 1008, 607, 960, 1600, 480, 480},
        {7, 1648, 1087, 1600, 2240, 960, 960},
        {7, 2400, 2591, 2240, 2240, -2, -1},  // -2: min_y = the default max_y
        {8, 128, 191, -1, 0, -1, -1},
        {8, 128, 1119, -1, 3840, -2, -1},
        {8, 4256, 1119, 4160, 4160, -2, -1},
        {9, 48, 639, -1, 0, -1, -1},
        {9, 80, 191, -1, -1, -1, -3},  // -3: max_y = min_y
        {9, 480, 447, 320, 320, 240, 240},
        {9, 720, 431, 640, 640, 240, 240},
        {9, 1024, 431, 960, 960, 240, 240},
        // Bosses on their floors (their origin is their feet; the enemy parent lifts them 1 pixel).
        {0, 4104, 911, 3840, 3840, 720, 720},
        {1, 4744, 1151, 4480, 4480, 960, 960},
        {2, 6352, 1151, 6080, 6080, 960, 960},
        {3, 5696, 911, 5440, 5440, 720, 720},
        {4, 4424, 191, 4160, 4160, 0, 0},
        {5, 1552, 191, 1280, 1280, 0, 0},
        {7, 2832, 2591, 2560, 2560, 2400, 2400},
        {9, 880, 431, 640, 640, 240, 240},
        // The closed gates of the boss checkpoints: 64 pixels high, on the floor.
        {0, 2880, 879, 2880, 3520, 720, 720},
        {1, 3520, 1119, 3520, 4160, 960, -1},
        {2, 5120, 1119, 5120, 5760, 960, -1},
        {3, 5120, 159, 5120, 5120, -1, 720},
        {4, 3200, 159, 3200, 3840, -1, 0},
        {5, 960, 879, 960, 960, -1, 720},
        {8, 4160, 1119, 4160, 4160, -2, -1},
    };
    for (const Point& p : points) {
        const RoomDef& r = rooms[static_cast<size_t>(6 + p.stage)];
        SCOPED_TRACE(r.name + " at " + std::to_string(p.x) + ", " + std::to_string(p.y));
        EXPECT_TRUE(FloorAt(r, p.x, p.y + 1)) << "no floor under the point";
        const int32_t defMaxX = r.width - 320, defMaxY = r.height - 240;
        const int32_t minX = p.minX < 0 ? 0 : p.minX, maxX = p.maxX < 0 ? defMaxX : p.maxX;
        const int32_t minY = p.minY == -2 ? defMaxY : p.minY < 0 ? 0 : p.minY;
        const int32_t maxY = p.maxY == -3 ? minY : p.maxY < 0 ? defMaxY : p.maxY;
        EXPECT_LE(minX, maxX);
        EXPECT_LE(minY, maxY);
        EXPECT_LE(maxX, defMaxX);
        EXPECT_LE(maxY, defMaxY);
        EXPECT_TRUE(p.x >= minX && p.x < maxX + 320 && p.y >= minY && p.y < maxY + 240) << "the point lies outside its section";
    }
}

TEST(AssetEntries, EventRowsNameTheirObjectAndEvent)
{
    struct Row {
        EntryRow row;
        bool ok;
        int32_t object, type, subtype;
    };
    const Row rows[] = {
        {{EntryKind::kEvent, "o_x", "Create", "0"}, true, 97, 0, 0},
        {{EntryKind::kEvent, "o_game", "Draw", "64"}, true, 150, 8, 64},
        {{EntryKind::kEvent, "o_stage", "Step", "2"}, true, 138, 3, 2},
        {{EntryKind::kEvent, "o_stage0", "Other", "10"}, true, ObjectIndex("o_stage0"), 7, 10},
        {{EntryKind::kEvent, "o_stage", "Alarm", "11"}, true, 138, 2, 11},
        {{EntryKind::kEvent, "o_player", "CleanUp", "0"}, true, 172, 12, 0},
        {{EntryKind::kEvent, "o_plat00", "Collision", "o_bullet_p"}, true, ObjectIndex("o_plat00"), 4, ObjectIndex("o_bullet_p")},
        {{EntryKind::kEvent, "o_nobody", "Create", "0"}, false, 0, 0, 0},
        {{EntryKind::kEvent, "o_x", "Jump", "0"}, false, 0, 0, 0},
        {{EntryKind::kEvent, "o_x", "Alarm", "one"}, false, 0, 0, 0},
        {{EntryKind::kEvent, "o_x", "Collision", "o_nobody"}, false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.row.a) + " " + r.row.b + " " + r.row.n);
        EntryEvent ev{};
        std::string why;
        ASSERT_EQ(DecodeEvent(r.row, &ev, &why), r.ok) << why;
        if (!r.ok) {
            EXPECT_NE(why, "");
            continue;
        }
        EXPECT_EQ(ev.object, r.object);
        EXPECT_EQ(ev.type, r.type);
        EXPECT_EQ(ev.subtype, r.subtype);
    }
}

TEST(AssetEntries, TheGeneratorRefusesRoomsAndOrdersTheTableDoesNotMatch)
{
    RoomDef extra;
    extra.name = "r_extra";
    extra.instances.push_back({static_cast<int16_t>(ObjectIndex("o_enemy03")), 16, 16, 0});
    struct Case {
        const char* what;
        GameDataOptions options;
        const char* message;
    };
    GameDataOptions stray;
    stray.extraRooms = {extra};
    GameDataOptions twice;
    RoomDef copy = Rooms()[6];
    twice.extraRooms = {copy};
    GameDataOptions order;
    order.roomOrder = {0, 17};
    const Case cases[] = {
        {"a creation code the table lacks", stray, "room r_extra places creation code 0, which the entry table lacks"},
        {"two rooms of one name", twice, "two rooms are named r_stage0"},
        {"a room order past the rooms", order, "the room order names room 17, which does not exist"},
    };
    for (const Case& c : cases) {
        gamedata::Writer writer;
        std::string error;
        EXPECT_FALSE(WriteGameData(writer, c.options, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

}  // namespace

}  // namespace asset_table_test

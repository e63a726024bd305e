// The object table: every object of the game by index, with its parent and default sprite.
//
// The indices, names and parents that the game's code fixes are kept as it uses them; objects the
// code reaches only by index carry names of their role; the indices nothing uses are plain
// placeholders. Object 170 is the ancestor of everything the pause freezes (the player, enemies,
// shots, effects, pickups, platforms, level geometry and the stage controllers); the persistent
// controllers (o_view, o_input, o_game, o_audio) and the screens stay outside it. The level
// geometry follows the motion scripts: 66 solid (walls, ceilings, the boss gates), 185 ground top
// (what a fall lands on; platforms, the ice floor 69 and the ladder 190 descend from it).
#include <algorithm>

#include "game/assets/assets.h"

namespace game::assets {

namespace {

// index, name, parent, default sprite, depth, flags
constexpr ObjectDef kObjects[] = {
    {0, "o_blt_e19", "o_bullet_e", 2, 15, 0},
    {1, "o_blt_e17", "o_bullet_e", 3, 0, 0},
    {2, "o_x2_come", "o_x_come", 4, 0, 0},
    {3, "o_blt_e01", "o_bullet_e", 5, 0, 0},
    {4, "o_blt_e_straight4", "o_blt_e00", 9, 0, 0},  // straight enemy shot without code
    {5, "o_x_leave", nullptr, 10, 0, 0},
    {6, "o_blt_e12", "o_bullet_e", 11, 9, 0},
    {7, "o_sovek", "o_player", 13, 0, 0},
    {8, "o_bullet_p", "o_pausable", -1, 3, 0},
    {9, "o_dalix", "o_player", 14, 0, 0},
    {10, "o_item", "o_pausable", -1, 3, 0},
    {11, "o_boss01", "o_enemy", 16, 0, 0},
    {12, "o_plat", "o_ground", -1, 9, 0},
    {13, "o_plat00", "o_plat", 17, 0, 0},
    {14, "o_blt_p02", "o_bullet_p", 19, 0, 0},  // skill projectile of o_sovek
    {15, "o_x2_born", "o_x_born", 24, 0, 0},
    {16, "o_plat01", "o_solid", 25, 9, 0},
    {17, "o_plat03", "o_plat00", 26, 0, 0},
    {18, "o_plat04", "o_plat", 27, 0, 0},
    {19, "o_plat05", "o_pausable", 28, 0, 0},
    {20, "o_plat06", "o_plat", 30, 0, 0},
    {21, "o_blt_e23", "o_bullet_e", 31, 0, 0},
    {22, "o_blt_e14_hat", "o_pausable", -1, 0, kInvisible},
    {23, "o_item00", "o_item", 33, 0, 0},
    {24, "o_enemy", "o_pausable", -1, 6, 0},
    {25, "o_boss13", "o_enemy", 35, 0, 0},
    {26, "o_boss06", "o_enemy", 37, 0, 0},
    {27, "o_plat09", "o_plat", 38, 12, 0},
    {28, "o_bullet_e", "o_pausable", -1, 3, 0},
    {29, "o_blt_e10", "o_bullet_e", 39, 0, 0},
    {30, "o_boss04", "o_enemy", 41, 0, 0},
    {31, "o_blt_e07", "o_bullet_e", 43, 0, 0},
    {32, "o_blt_e11", "o_bullet_e", 44, 9, 0},
    {33, "o_enemy12a", "o_enemy12", 45, 0, 0},  // the enemy of o_enemy12a_hat
    {34, "o_plat10", "o_plat00", 46, 0, 0},
    {35, "o_plat13", "o_plat00", 47, 0, 0},
    {36, "o_plat_arena", "o_plat", 48, 0, 0},  // floor of the mid-boss arenas of stage 7
    {37, "o_object037", nullptr, -1, 0, 0},    // not used by the game
    {38, "o_boss08", "o_enemy", 49, 0, 0},
    {39, "o_plat19", "o_plat", 50, 0, 0},
    {40, "o_blt_e13", "o_bullet_e", 51, 9, 0},
    {41, "o_boss07", "o_enemy", 52, 0, 0},
    {42, "o_blt_e01_hat", "o_pausable", -1, 0, kInvisible},
    {43, "o_blt_e10a", "o_blt_e10", 53, 0, 0},
    {44, "o_boss00", "o_enemy", 54, 0, 0},
    {45, "o_eft00", "o_pausable", 55, 3, 0},
    {46, "o_blt_e16", "o_bullet_e", 56, 0, 0},
    {47, "o_view", nullptr, -1, 0, kPersistent},
    {48, "o_enemy00", "o_enemy", 57, 0, 0},
    {49, "o_boss00_cut", "o_enemy", 58, 0, 0},
    {50, "o_enemy01", "o_enemy", 59, 0, 0},
    {51, "o_plat01_s8", "o_plat01", 61, 0, 0},  // boss gate of stage 8
    {52, "o_blt_e14a", "o_bullet_e", 63, 0, 0},
    {53, "o_boss02", "o_enemy", 64, 0, 0},
    {54, "o_blt_e02", "o_bullet_e", 65, 0, 0},
    {55, "o_enemy02", "o_enemy", 68, 0, 0},
    {56, "o_enemy03", "o_enemy", 73, 0, 0},
    {57, "o_audio", nullptr, -1, 0, kPersistent},
    {58, "o_blt_e05", "o_bullet_e", 74, 0, 0},
    {59, "o_enemy04_hat", "o_pausable", -1, 0, kInvisible},
    {60, "o_hitbox_p", "o_pausable", -1, 6, kInvisible},  // melee hitbox
    {61, "o_enemy05", "o_enemy", 75, 0, 0},
    {62, "o_boss10", "o_enemy", 76, 0, 0},
    {63, "o_plat01_s2", "o_plat01", 77, 0, 0},  // boss gate of stages 2 and 3
    {64, "o_blt_e26", "o_bullet_e", 79, 0, 0},
    {65, "o_blt_e25", "o_bullet_e", 80, 0, 0},
    {66, "o_solid", "o_pausable", 82, 10, 0},  // solid: walls and ceilings
    {67, "o_sovek_leave", "o_x_leave", 152, 0, 0},
    {68, "o_blt_e00d", "o_blt_e00", 86, 0, 0},
    {69, "o_ice", "o_ground", 87, 10, 0},  // ice floor
    {70, "o_enemy07", "o_enemy", 89, 0, 0},
    {71, "o_enemy10", "o_enemy", 95, 0, 0},
    {72, "o_boss01a", "o_boss01", 96, 0, 0},
    {73, "o_boss05a", "o_boss05", 98, 0, 0},
    {74, "o_enemy12_hat", "o_pausable", -1, 0, kInvisible},
    {75, "o_boss04_cut", "o_boss00_cut", 100, 0, 0},
    {76, "o_enemy12a_hat", "o_enemy12_hat", -1, 0, kInvisible},
    {77, "o_enemy13", "o_enemy", 101, 0, 0},
    {78, "o_blt_e24b", "o_blt_e24", 102, 0, 0},  // pushed piece of the stage-8 chase
    {79, "o_blt_e04", "o_bullet_e", 103, 0, 0},
    {80, "o_plat01_s5", "o_plat01", 104, 0, 0},  // boss gate of stage 5
    {81, "o_blt_e20", "o_blt_e00", 105, 0, 0},
    {82, "o_enemy09a", "o_enemy", 106, 0, 0},
    {83, "o_enemy15_hat", "o_pausable", -1, 0, kInvisible},
    {84, "o_x2_leave", "o_x_leave", 108, 0, 0},  // departure actor of o_x2
    {85, "o_blt_e03", "o_bullet_e", 109, 0, 0},
    {86, "o_boss02_cut", "o_boss00_cut", 110, 0, 0},
    {87, "o_plat01_s0", "o_plat01", 111, 0, 0},  // boss gate of stage 0
    {88, "o_boss05_cut", "o_boss00_cut", 113, 0, 0},
    {89, "o_plat01_s1", "o_plat01", 117, 0, 0},  // boss gate of stage 1
    {90, "o_enemy16", "o_enemy", 118, 0, 0},
    {91, "o_stage0", "o_stage", -1, 0, 0},
    {92, "o_stage1", "o_stage", -1, 0, 0},
    {93, "o_boss03_cut", "o_boss00_cut", 120, 0, 0},
    {94, "o_enemy11", "o_enemy", 121, 0, 0},
    {95, "o_blt_e22", "o_bullet_e", 122, 0, 0},
    {96, "o_blt_e18", "o_bullet_e", 125, 0, 0},
    {97, "o_x", "o_player", 126, 0, 0},
    {98, "o_dalix_shadow", "o_x_shadow", 175, 0, 0},
    {99, "o_stage3", "o_stage", -1, 0, 0},
    {100, "o_sovek_go", "o_x_go", 146, 0, 0},
    {101, "o_stage5", "o_stage", -1, 0, 0},
    {102, "o_boss09", "o_enemy", 127, 0, 0},
    {103, "o_stage6", "o_stage", -1, 0, 0},
    {104, "o_blt_e15", "o_bullet_e", 128, 0, 0},
    {105, "o_blt_e27", "o_bullet_e", 130, 0, 0},
    {106, "o_enemy09", "o_enemy", 131, 0, 0},
    {107, "o_stage7", "o_stage", -1, 0, 0},
    {108, "o_blt_p05", "o_blt_p03", 132, 0, 0},  // strong bullet of o_dalix
    {109, "o_boss12", "o_enemy", 133, 0, 0},
    {110, "o_x2", "o_player", 134, 0, 0},
    {111, "o_boss05", "o_enemy", 135, 0, 0},
    {112, "o_blt_e28", "o_bullet_e", 137, 0, 0},
    {113, "o_sovek_shadow", "o_x_shadow", 168, 0, 0},
    {114, "o_blt_e00", "o_bullet_e", 138, 0, 0},
    {115, "o_blt_e24c", "o_blt_e24", 139, 0, 0},  // pushed piece of the stage-8 chase
    {116, "o_blt_p00", "o_bullet_p", 140, 0, 0},  // buster shot of o_x and o_x2
    {117, "o_sovek_come", "o_x_come", 141, 0, 0},
    {118, "o_boss10a", "o_enemy", 143, 0, 0},
    {119, "o_blt_e05a", "o_bullet_e", 144, 0, 0},
    {120, "o_input", nullptr, -1, 0, kPersistent},
    {121, "o_blt_e14_dir", nullptr, 145, 0, kInvisible},
    {122, "o_stage9", "o_stage", -1, 0, 0},
    {123, "o_stage4", "o_stage", -1, 0, 0},
    {124, "o_dalix_come", "o_x_come", 147, 0, 0},
    {125, "o_object125", nullptr, -1, 0, 0},  // not used by the game
    {126, "o_item01", "o_item", 150, 0, 0},
    {127, "o_enemy14", "o_enemy", 151, 0, 0},
    {128, "o_enemy06", "o_enemy", 84, 0, 0},
    {129, "o_eft06_p13", "o_eft06", 153, 0, 0},  // debris of o_plat13
    {130, "o_blt_e07a", "o_bullet_e", 155, 0, 0},
    {131, "o_eft03", "o_pausable", 157, 0, 0},
    {132, "o_blt_e21", "o_blt_e00", 158, 0, 0},
    {133, "o_plat04a", "o_plat", 159, 0, 0},
    {134, "o_enemy08", "o_enemy", 161, 0, 0},
    {135, "o_morv2", "o_enemy", 162, 0, 0},
    {136, "o_enemy15", "o_enemy", 163, 0, 0},
    {137, "o_boss01_cut", "o_boss00_cut", 164, 0, 0},
    {138, "o_stage", "o_pausable", -1, 0, 0},
    {139, "o_object139", nullptr, -1, 0, 0},  // not used by the game
    {140, "o_track_mark", "o_pausable", 167, 0, kInvisible},  // track marker of the moving platforms
    {141, "o_stage8", "o_stage", -1, 0, 0},
    {142, "o_x_born", nullptr, 169, 0, 0},
    {143, "o_enemy12", "o_enemy", 170, 0, 0},
    {144, "o_boss03", "o_enemy", 172, 0, 0},
    {145, "o_stage2", "o_stage", -1, 0, 0},
    {146, "o_logo", nullptr, 176, 0, 0},
    {147, "o_title", nullptr, 177, 0, 0},
    {148, "o_blt_e09", "o_bullet_e", 178, 0, 0},
    {149, "o_eft05", "o_pausable", 179, 5, 0},
    {150, "o_game", nullptr, -1, -1000, kPersistent},
    {151, "o_load", nullptr, 180, 0, 0},
    {152, "o_enemy11a", "o_enemy11", 181, 0, 0},  // the right-edge enemy of stage 6
    {153, "o_blt_p01", "o_bullet_p", 182, 0, 0},
    {154, "o_x_come", nullptr, 183, 0, 0},
    {155, "o_enemy04", "o_enemy", 188, 0, 0},
    {156, "o_select", nullptr, -1, 0, 0},
    {157, "o_blt_e14", "o_bullet_e", 189, 11, 0},
    {158, "o_blt_p04", "o_blt_p01", 190, 0, 0},
    {159, "o_cutscene", nullptr, -1, 0, 0},
    {160, "o_blt_e06", "o_bullet_e", 191, 0, 0},
    {161, "o_end", nullptr, 192, 0, 0},
    {162, "o_eft06", "o_pausable", 196, 3, 0},
    {163, "o_dalix_leave", "o_x_leave", 166, 0, 0},
    {164, "o_object164", nullptr, -1, 0, 0},  // not used by the game
    {165, "o_dalix_go", "o_x_go", 148, 0, 0},
    {166, "o_object166", nullptr, -1, 0, 0},  // not used by the game
    {167, "o_object167", nullptr, -1, 0, 0},  // not used by the game
    {168, "o_object168", nullptr, -1, 0, 0},  // not used by the game
    {169, "o_object169", nullptr, -1, 0, 0},  // not used by the game
    {170, "o_pausable", nullptr, -1, 0, 0},   // parent of everything the pause freezes
    {171, "o_object171", nullptr, -1, 0, 0},  // not used by the game
    {172, "o_player", "o_pausable", -1, 4, 0},
    {173, "o_eft06_p03", "o_eft06", 197, 0, 0},  // debris of o_plat03 and o_plat10
    {174, "o_object174", nullptr, -1, 0, 0},     // not used by the game
    {175, "o_object175", nullptr, -1, 0, 0},     // not used by the game
    {176, "o_boss11", "o_enemy", 198, 0, 0},
    {177, "o_x2_shadow", "o_x_shadow", 199, 0, 0},  // after-image of o_x2
    {178, "o_blt_e08", "o_bullet_e", 201, 0, 0},
    {179, "o_object179", nullptr, -1, 0, 0},  // not used by the game
    {180, "o_blt_e24", "o_bullet_e", 202, 10, 0},
    {181, "o_object181", nullptr, -1, 0, 0},  // not used by the game
    {182, "o_x_shadow", nullptr, 203, 8, 0},
    {183, "o_slow_zone", "o_pausable", 204, 0, kInvisible},  // slowing zone of the ice stage
    {184, "o_plat01_s4", "o_plat01", 205, 0, 0},             // boss gate of stage 4
    {185, "o_ground", "o_pausable", 206, 10, 0},             // ground top: what a fall lands on
    {186, "o_x2_go", "o_x_go", 207, 0, 0},                   // teleport-out actor of o_x2
    {187, "o_enemy14a", "o_enemy14", 208, 0, 0},             // the right-edge enemy of stage 4
    {188, "o_sovek_born", "o_x_born", 209, 0, 0},
    {189, "o_object189", nullptr, -1, 0, 0},               // not used by the game
    {190, "o_ladder", "o_ground", 210, 11, 0},             // ladder
    {191, "o_object191", nullptr, -1, 0, 0},               // not used by the game
    {192, "o_blt_e_straight192", "o_blt_e00", 212, 0, 0},  // straight enemy shot without code
    {193, "o_eft00a", "o_eft00", 215, 0, 0},
    {194, "o_object194", nullptr, -1, 0, 0},  // not used by the game
    {195, "o_morv", "o_boss00_cut", 216, 0, 0},
    {196, "o_x_go", nullptr, 217, 0, 0},
    {197, "o_dalix_born", "o_x_born", 218, 0, 0},
    {198, "o_blt_p03", "o_bullet_p", 219, 0, 0},  // normal bullet of o_dalix
};

static_assert(std::size(kObjects) == 199);

}  // namespace

std::span<const ObjectDef> Objects() { return kObjects; }

int32_t ObjectIndex(std::string_view name)
{
    const auto it = std::find_if(std::begin(kObjects), std::end(kObjects), [&](const ObjectDef& o) { return name == o.name; });
    return it == std::end(kObjects) ? -1 : it->index;
}

}  // namespace game::assets

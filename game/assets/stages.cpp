// The ten stage rooms r_stage0 to r_stage9 as rows of spans and placed things.
//
// Each stage is laid out around the coordinates its controller uses: the spawn points and camera
// limits of its checkpoint table, the trigger heights and edges of its section script (every edge
// row fires while the player still stands on a floor; every climb ends on a ladder top or floor
// above the row's height; every drop falls past it), the boss gates (the first of a pair stands 16
// pixels left of the checkpoint's camera edge, the one into the boss room 304 pixels right of the
// section's last camera x, so that the room behind it starts where the gate pushes the camera) and
// the boss screens with the boss standing on their floor. Floors carry a ground top along their
// top (a fall stops only on ground tops) over a solid body; solids alone are walls and ceilings.
// The instances that carry creation codes stand where their code makes sense: vertical crawlers
// between a ceiling and a floor, horizontal ones between pillars, timed blocks and gun platforms
// over pits, track platforms over gaps.
#include "game/assets/stages.h"

namespace game::assets {

namespace {

// ---- Stage 0: bottom strip, two ladder shafts up, a drop into the gate corridor ----
constexpr Span kStage0Spans[] = {
    {'G', 0, 2112, 1280, 48},    // start: y 1920-2160, camera x 0 to 960
    {'W', 0, 1920, 16, 192},     //
    {'W', 400, 1920, 560, 16},   // ceiling over the crawlers
    {'L', 1200, 1168, 16, 944},  // shaft 1 (camera x 960): up to the floor at 1168
    {'W', 944, 960, 16, 960},    //
    {'W', 1264, 1200, 16, 912},  //
    {'G', 960, 1168, 240, 32},   // second section: y 960-1200, camera x 960 to 1600
    {'G', 1216, 1168, 704, 32},  // on under the foot of shaft 2
    {'W', 960, 960, 640, 16},    //
    {'L', 1840, 208, 16, 960},   // shaft 2 (camera x 1600): up to the floor at 208
    {'W', 1584, 240, 16, 720},   //
    {'W', 1920, 240, 16, 928},   //
    {'G', 1600, 208, 240, 32},   // top section: y 0-240, camera x 1600 to 2240
    {'G', 1856, 208, 592, 32},   // ends at 2448: the camera reaches 2240 before the drop
    {'W', 1600, 0, 960, 16},     //
    {'W', 2432, 240, 16, 480},   // the drop, x 2448-2560, down to 880
    {'W', 2560, 16, 16, 704},    //
    {'G', 2240, 880, 1600, 80},  // corridor: y 720-960, gates at 2864 and 3824
    {'W', 2240, 720, 192, 16},   //
    {'W', 2576, 720, 1264, 16},  //
    {'G', 3840, 912, 320, 48},   // boss screen x 3840-4160; o_boss00 at (4104, 912)
    {'W', 3840, 720, 320, 16},   //
    {'W', 4144, 736, 16, 176},   //
};
constexpr Thing kStage0Things[] = {
    {"o_enemy03", 480, 2000, 0},  {"o_enemy03", 640, 2000, 1},  {"o_enemy03", 800, 2000, 2}, {"o_enemy03", 1300, 1080, 3},
    {"o_enemy03", 1450, 1080, 4}, {"o_enemy03", 1550, 1080, 5}, {"o_enemy03", 2000, 120, 6}, {"o_enemy03", 2200, 120, 7},
    {"o_enemy03", 3000, 800, 8},  {"o_enemy03", 3300, 800, 9},  {"o_plat01_s0", 2864, 816},  {"o_plat01_s0", 3824, 816},
};

// ---- Stage 1: floor at 192 with pits crossed by track platforms, a drop to the corridor ----
constexpr Span kStage1Spans[] = {
    {'G', 0, 192, 400, 48},       // y 0-240, camera x 0 to 2880
    {'G', 608, 192, 176, 48},     // pits 400-608, 784-1000 and 1040-1424
    {'G', 1000, 192, 40, 48},     //
    {'G', 1424, 192, 1104, 48},   //
    {'G', 2528, 160, 48, 80},     //
    {'G', 2576, 128, 512, 112},   // checkpoint 1 at (2616, 127); ends at 3088
    {'W', 0, 0, 16, 192},         //
    {'W', 2880, 240, 208, 720},   // the drop, x 3088-3200, down to 1120
    {'W', 3200, 0, 16, 960},      //
    {'G', 2880, 1120, 1600, 80},  // corridor: y 960-1200, gates at 3504 and 4464
    {'W', 3216, 960, 1264, 16},   //
    {'G', 4480, 1152, 320, 48},   // boss screen x 4480-4800; o_boss01 at (4744, 1152)
    {'W', 4480, 960, 320, 16},    //
    {'W', 4784, 976, 16, 176},    //
};
constexpr Thing kStage1Things[] = {
    {"o_plat04", 416, 192, 0},  {"o_plat04", 800, 192, 1},   {"o_plat04", 1040, 192, 2},  {"o_plat04", 1232, 192, 3},
    {"o_plat04", 1392, 192, 4}, {"o_track_mark", 1330, 200}, {"o_plat01_s1", 3504, 1056}, {"o_plat01_s1", 4464, 1056},
};

// ---- Stage 2, the ice stage: ice and pits on top, a descent, two corridors ----
constexpr Span kStage2Spans[] = {
    {'G', 0, 192, 560, 48},      // y 0-240, camera x 0 to 2880
    {'I', 560, 192, 880, 48},    // ice
    {'G', 1680, 192, 400, 48},   // pit 1440-1680: six timed blocks
    {'Z', 1760, 128, 160, 64},   // slowing zone
    {'G', 2560, 192, 576, 48},   // pit 2080-2560: four gun platforms; floor ends at 3136
    {'G', 2080, 224, 480, 16},   // the pit's floor, 32 below: a way across whatever the guns draw
    {'W', 0, 0, 16, 192},        //
    {'T', 2880, 96, 96, 16},     // descent, camera x 2880: checkpoint 1 at (2936, 95)
    {'G', 2944, 320, 256, 16},   // hole at 2880-2944 (below 384 left of 2944)
    {'G', 2880, 448, 256, 16},   // hole at 3136-3200 (the drop below 544)
    {'W', 3200, 0, 16, 480},     //
    {'G', 2880, 576, 640, 48},   // corridor: y 480-720, camera x 2880 to 4480
    {'G', 3936, 576, 784, 48},   // pit 3520-3936: ten timed blocks; hole at 4720-4800
    {'W', 3216, 480, 1584, 16},  //
    {'W', 4800, 480, 16, 480},   //
    {'G', 4480, 1120, 800, 80},  // lower corridor: y 960-1200, gates at 5104 and 6064
    {'G', 5600, 1120, 480, 80},  // pit 5280-5600: four gun platforms
    {'G', 5280, 1152, 320, 48},  // the pit's floor, 32 below, as in the first
    {'W', 4480, 960, 240, 16},   //
    {'W', 4816, 960, 1264, 16},  //
    {'G', 6080, 1152, 320, 48},  // boss screen x 6080-6400; o_boss02 at (6352, 1152)
    {'W', 6080, 960, 320, 16},   //
    {'W', 6384, 976, 16, 176},   //
};
constexpr Thing kStage2Things[] = {
    {"o_enemy03", 3300, 540, 0},   {"o_enemy03", 3420, 540, 1},   {"o_plat05", 1488, 192, 2},    {"o_plat05", 1528, 192, 3},
    {"o_plat05", 1608, 192, 4},    {"o_plat05", 1648, 192, 5},    {"o_plat05", 1448, 192, 6},    {"o_plat05", 1568, 192, 7},
    {"o_plat05", 3528, 576, 8},    {"o_plat05", 3568, 576, 9},    {"o_plat05", 3608, 576, 10},   {"o_plat05", 3648, 576, 11},
    {"o_plat05", 3688, 576, 12},   {"o_plat05", 3728, 576, 13},   {"o_plat05", 3768, 576, 14},   {"o_plat05", 3808, 576, 15},
    {"o_plat05", 3848, 576, 16},   {"o_plat05", 3888, 576, 17},   {"o_plat06", 2180, 100, 18},   {"o_plat06", 2260, 100, 19},
    {"o_plat06", 2400, 196, 20},   {"o_plat06", 2460, 196, 21},   {"o_plat06", 5300, 1060, 22},  {"o_plat06", 5370, 1030, 23},
    {"o_plat06", 5440, 1050, 24},  {"o_plat06", 5590, 1120, 25},  {"o_enemy03", 4560, 1040, 26}, {"o_enemy03", 4640, 1040, 27},
    {"o_enemy03", 4900, 1040, 28}, {"o_enemy03", 5000, 1040, 29}, {"o_enemy03", 5700, 1040, 30}, {"o_enemy03", 5900, 1040, 31},
    {"o_plat01_s2", 5104, 1056},   {"o_plat01_s2", 6064, 1056},
};

// ---- Stage 3: bottom strip, two climbs, the gate at the top, a shaft down to the boss ----
constexpr Span kStage3Spans[] = {
    {'G', 0, 1152, 2240, 48},    // y 960-1200, camera x 0 to 1920; on under the climb's foot
    {'W', 0, 960, 16, 192},      //
    {'L', 2176, 672, 16, 480},   // climb (camera x 1920) up to 672
    {'W', 2240, 720, 16, 432},   //
    {'G', 1920, 672, 256, 48},   // y 480-720, camera x 1920 to 3520; pillars for the crawlers
    {'G', 2192, 672, 1648, 48},  // on under the second climb's foot
    {'W', 2400, 640, 16, 32},    //
    {'W', 2640, 640, 16, 32},    //
    {'W', 2880, 640, 16, 32},    //
    {'W', 3120, 640, 16, 32},    //
    {'W', 3360, 640, 16, 32},    //
    {'W', 3600, 640, 16, 32},    //
    {'L', 3776, 192, 16, 480},   // climb (camera x 3520) up to 192
    {'W', 3840, 240, 16, 432},   //
    {'G', 3520, 192, 256, 48},   // y 0-240, camera x 3520 to 4800
    {'G', 3792, 192, 1200, 48},  //
    {'G', 4992, 160, 288, 80},   // the gate's floor; hole at 5280-5440 down the shaft
    {'W', 3900, 160, 16, 32},    //
    {'W', 4140, 160, 16, 32},    //
    {'W', 4380, 160, 16, 32},    //
    {'W', 4620, 160, 16, 32},    //
    {'W', 4860, 160, 16, 32},    //
    {'W', 5440, 0, 16, 848},     // shaft x 5120-5440, camera down to 720; down to the gate's top,
                                 // so that the boss cannot hop over its gates into the shaft
    {'G', 5120, 912, 320, 48},   //
    {'G', 5440, 912, 320, 48},   // boss screen x 5440-5760; o_boss03 at (5696, 912)
    {'W', 5456, 720, 304, 16},   //
    {'W', 5744, 736, 16, 176},   //
};
constexpr Thing kStage3Things[] = {
    {"o_enemy04_hat", 800, 1080, 0}, {"o_enemy04_hat", 1400, 1080, 1}, {"o_enemy03", 2520, 671, 2},  {"o_enemy03", 2760, 671, 3},
    {"o_enemy03", 3000, 671, 4},     {"o_enemy03", 3240, 671, 5},      {"o_enemy03", 3480, 671, 6},  {"o_enemy03", 4020, 191, 7},
    {"o_enemy03", 4260, 191, 8},     {"o_enemy03", 4500, 191, 9},      {"o_enemy03", 4740, 191, 10}, {"o_enemy03", 4930, 191, 11},
    {"o_plat01_s2", 5104, 96},       {"o_plat01_s2", 5424, 848},
};

// ---- Stage 4: up, over, down, up again, along the top to the boss ----
constexpr Span kStage4Spans[] = {
    {'G', 0, 672, 960, 48},      // y 480-720, camera x 0 to 640; on under the climb's foot
    {'W', 0, 480, 16, 192},      //
    {'L', 880, 160, 16, 512},    // climb (camera x 640) up to 160
    {'W', 624, 240, 16, 400},    //
    {'G', 640, 160, 240, 80},    // y 0-240, camera x 640 to 1280
    {'G', 896, 160, 288, 80},    //
    {'G', 1184, 128, 64, 112},   //
    {'G', 1248, 96, 256, 144},   // checkpoint 3 at (1312, 95); hole at 1504-1600
    {'W', 1600, 0, 16, 480},     //
    {'G', 1280, 672, 960, 48},   // y 480-720, camera x 1280 to 1920; on under the climb's foot
    {'L', 2176, 192, 16, 480},   // climb (camera x 1920) up to 192
    {'W', 2240, 240, 16, 432},   //
    {'G', 1920, 192, 256, 48},   // y 0-240, camera x 1920 to 2880, gates at 3184 and 4144
    {'G', 2192, 192, 960, 48},   //
    {'G', 3152, 160, 1008, 80},  //
    {'G', 4160, 192, 320, 48},   // boss screen x 4160-4480; o_boss04 at (4424, 192)
    {'W', 4464, 0, 16, 192},     //
};
constexpr Thing kStage4Things[] = {
    {"o_enemy12_hat", 300, 600, 0},  {"o_enemy12_hat", 560, 600, 1},   {"o_enemy12_hat", 1450, 600, 2},
    {"o_enemy12_hat", 1800, 600, 3}, {"o_enemy12a_hat", 2400, 120, 4}, {"o_enemy12a_hat", 2700, 120, 5},
    {"o_enemy15_hat", 3500, 120, 6}, {"o_plat01_s4", 3184, 96},        {"o_plat01_s4", 4144, 96},
};

// ---- Stage 5: a climb up four columns with a gate in the middle and the boss at the top ----
constexpr Span kStage5Spans[] = {
    {'G', 0, 5008, 320, 32},     // column A: x 0-320, from 5008 up to 3280
    {'W', 0, 3120, 16, 1888},    //
    {'L', 304, 3280, 16, 1728},  // at the view's right edge, beyond the shaft strafers' bodies
    {'W', 320, 3296, 16, 1712},  //
    {'G', 0, 3280, 304, 16},     // checkpoint 1 at (96, 3279)
    {'G', 320, 3280, 320, 16},   // on under column B's ladder
    {'L', 624, 1360, 16, 1920},  // column B: x 320-640, from 3280 up to 1360; the ladder at the
    {'W', 304, 1376, 16, 1744},  // view's right edge, clear of the shell launchers' fans and of
    {'W', 640, 1376, 16, 1904},  // the bodies of most strafers
    {'G', 320, 1360, 304, 16},   // checkpoint 3 at (416, 1359)
    {'G', 640, 1360, 320, 16},   // on under column C's ladder
    {'L', 880, 880, 16, 480},    // column C: x 640-960, from 1360 up to 880
    {'W', 624, 720, 16, 608},    //
    {'G', 640, 880, 240, 16},    // the middle gate at (944, 816)
    {'G', 896, 880, 704, 16},    // column D: x 960-1280, checkpoint 6 at (1040, 879)
    {'W', 944, 0, 16, 752},      //
    {'W', 1280, 208, 16, 672},   //
    {'W', 1040, 720, 144, 16},   // ceiling of the crawler
    {'L', 1200, 160, 16, 720},   // up to 160
    {'G', 960, 160, 240, 16},    // the boss gate at (1264, 96)
    {'G', 1216, 160, 64, 16},    //
    {'G', 1280, 192, 320, 48},   // boss screen x 1280-1600; o_boss05 at (1552, 192)
    {'W', 1584, 0, 16, 192},     //
};
constexpr Thing kStage5Things[] = {
    {"o_enemy12_hat", 150, 4600, 0},  {"o_enemy12_hat", 150, 4200, 1},  {"o_enemy12_hat", 150, 3800, 2},  {"o_plat05", 32, 4900, 3},
    {"o_plat05", 96, 4800, 4},        {"o_plat05", 32, 4700, 5},        {"o_plat05", 96, 4600, 6},        {"o_plat05", 700, 1200, 7},
    {"o_plat05", 760, 1100, 8},       {"o_enemy12_hat", 400, 3100, 9},  {"o_enemy12_hat", 400, 2800, 10}, {"o_enemy12_hat", 400, 2500, 11},
    {"o_enemy12_hat", 400, 2200, 12}, {"o_enemy12_hat", 400, 1900, 13}, {"o_enemy12_hat", 700, 1000, 14}, {"o_enemy04_hat", 1100, 600, 15},
    {"o_enemy04_hat", 1100, 400, 16}, {"o_enemy12_hat", 1000, 300, 17}, {"o_enemy03", 1100, 800, 18},     {"o_enemy15_hat", 1050, 200, 19},
    {"o_plat01_s5", 944, 816},        {"o_plat01_s5", 1264, 96},
};

// ---- Stage 6: right, up, a corridor, down, up again to the block boss ----
constexpr Span kStage6Spans[] = {
    {'G', 0, 672, 1200, 48},    // y 480-720, camera x 0 to 1920
    {'G', 1344, 672, 256, 48},  // pit 1200-1344: three timed blocks
    {'G', 1600, 688, 240, 16},  // pit 1600-1840 bridged below the reach of the four gun platforms
    {'G', 1840, 672, 400, 48},  // on under the climb's foot
    {'W', 0, 480, 16, 192},     //
    {'W', 200, 480, 1000, 16},  // ceiling over the crawlers
    {'L', 2160, 192, 16, 480},  // climb (camera x 1920) up to 192
    {'W', 1904, 240, 16, 400},  //
    {'G', 1920, 192, 240, 48},  // y 0-480, camera x 1920 to 2240
    {'G', 2176, 192, 320, 48},  // ends at 2496: the drop to the corridor
    {'T', 2240, 64, 160, 16},   // checkpoint 3 at (2320, 63)
    {'G', 2288, 448, 272, 16},  // corridor of the right-edge spawner; hole 2240-2288
    {'W', 2560, 0, 16, 464},    //
    {'G', 2240, 672, 640, 48},  // y 480-720, camera x 2240 to 2560; on under the climb's foot
    {'L', 2800, 192, 16, 480},  // climb (camera x 2560) up to 192
    {'G', 2576, 192, 224, 48},  // checkpoint 6 at (2640, 191); the boss gate at (2864, 128)
    {'G', 2816, 192, 64, 48},   //
    {'G', 2880, 192, 320, 48},  // boss screen x 2880-3200; o_boss06 at (2958, 96)
    {'T', 2896, 160, 16, 16},   // ledges up to the height of its body, left of its blocks
    {'T', 2896, 128, 16, 16},   //
    {'T', 2896, 96, 16, 16},    //
    {'W', 3184, 0, 16, 192},    //
};
constexpr Thing kStage6Things[] = {
    {"o_enemy12a_hat", 500, 600, 0}, {"o_enemy12a_hat", 900, 600, 1}, {"o_plat06", 1600, 672, 2},  {"o_plat06", 1832, 672, 3},
    {"o_plat06", 1680, 560, 4},      {"o_plat06", 1760, 560, 5},      {"o_plat05", 1208, 672, 6},  {"o_plat05", 1256, 672, 7},
    {"o_plat05", 1304, 672, 8},      {"o_enemy03", 400, 600, 9},      {"o_enemy03", 700, 600, 10}, {"o_enemy03", 1000, 600, 11},
    {"o_plat01", 2864, 128},
};

// ---- Stage 7: two arenas whose floors the controller makes, then down to the boss ----
constexpr Span kStage7Spans[] = {
    {'G', 0, 128, 1168, 112},     // y 0-240, camera x 0 to 960; the drop into arena 1 at 1168
    {'W', 0, 0, 16, 128},         //
    {'W', 200, 0, 700, 16},       // ceiling over the crawlers
    {'W', 976, 240, 16, 368},     // arena 1: x 960-1280, y 240-480 (floor plat[0] at 432)
    {'W', 1280, 0, 16, 480},      //
    {'G', 960, 608, 896, 112},    // y 480-720, camera x 960 to 1600; the drop into arena 2
    {'W', 1300, 480, 300, 16},    // ceiling over the crawlers
    {'W', 1616, 720, 16, 368},    // arena 2: x 1600-1920, y 720-960 (floor plat[1] at 912)
    {'W', 1920, 480, 16, 480},    //
    {'G', 1600, 1088, 848, 112},  // y 960-1200, camera x 1600 to 2240; the drop at 2448
    {'W', 2432, 1200, 16, 1200},  // the drop, x 2448-2560, camera x 2240
    {'W', 2560, 960, 16, 1440},   //
    {'G', 2240, 2592, 320, 48},   // checkpoint 14 at (2400, 2591); the boss gate at (2544, 2528)
    {'G', 2560, 2592, 320, 48},   // boss screen x 2560-2880; o_boss09 at (2832, 2592)
    {'W', 2576, 2400, 288, 16},   //
    {'W', 2864, 2416, 16, 176},   //
};
constexpr Thing kStage7Things[] = {
    {"o_enemy15_hat", 1900, 1150, 0}, {"o_enemy15_hat", 2200, 1150, 1}, {"o_enemy03", 300, 80, 2},
    {"o_enemy03", 500, 80, 3},        {"o_enemy03", 700, 80, 4},        {"o_enemy03", 1350, 560, 5},
    {"o_enemy03", 1450, 560, 6},      {"o_enemy03", 1550, 560, 7},      {"o_plat01", 2544, 2528},
};

// ---- Stage 8: a shaft down to the chase corridor, two gates, the boss box ----
constexpr Span kStage8Spans[] = {
    {'G', 0, 192, 192, 16},     // the shaft x 0-320 from the top (camera x 0)
    {'W', 0, 0, 16, 1120},      //
    {'W', 320, 0, 16, 960},     //
    {'T', 224, 480, 96, 16},    //
    {'T', 16, 720, 96, 16},     //
    {'G', 0, 1120, 4800, 80},   // corridor y 960-1200 up to the boss; gates at 4144 and 4464
    {'W', 336, 960, 4464, 16},  //
    {'W', 4784, 976, 16, 144},  // boss screen x 4480-4800; o_boss10 flies in 4528-4752 x 1024-1136
};
constexpr Thing kStage8Things[] = {
    {"o_enemy03", 600, 1050, 0},   {"o_enemy03", 850, 1050, 1},   {"o_enemy03", 1100, 1050, 2},  {"o_enemy03", 1350, 1050, 3},
    {"o_enemy03", 1600, 1050, 4},  {"o_enemy03", 1850, 1050, 5},  {"o_enemy03", 2100, 1050, 6},  {"o_enemy03", 2350, 1050, 7},
    {"o_enemy03", 2600, 1050, 8},  {"o_enemy03", 2850, 1050, 9},  {"o_enemy03", 3100, 1050, 10}, {"o_enemy03", 3350, 1050, 11},
    {"o_enemy03", 3600, 1050, 12}, {"o_enemy03", 3850, 1050, 13}, {"o_plat01_s8", 4144, 1056},   {"o_plat01_s8", 4464, 1056},
};

// ---- Stage 9: a shaft, the top corridor, the hub with its doors and the two arenas ----
// The hub's doors (made by the controller) are ground tops with a solid block 16 px over each, so
// a character stands on one only by dashing in low along a ledge level with it: each door has such
// a ledge on its open side, and a stack of ledges in the middle climbs to them.
constexpr Span kStage9Spans[] = {
    {'G', 0, 640, 320, 80},     // shaft x 0-320 (camera x 0), from 640 up to 192
    {'L', 304, 192, 16, 448},   //
    {'W', 0, 0, 16, 640},       //
    {'W', 320, 256, 16, 384},   //
    {'G', 0, 192, 304, 16},     // top corridor, checkpoint 1 at (80, 191)
    {'G', 320, 192, 880, 16},   //
    {'G', 1200, 160, 300, 16},  //
    {'G', 1500, 128, 300, 16},  //
    {'G', 1800, 96, 200, 16},   // pit 2000-2240: the track platform
    {'G', 2240, 64, 320, 16},   // beyond x 2192 above y 64: into the hub
    {'W', 2544, 0, 16, 64},     //
    {'G', 320, 448, 320, 32},   // hub x 320-640, y 240-480; doors around (480, 368)
    {'T', 432, 432, 32, 16},    // level with door 4, right of it
    {'T', 528, 432, 32, 16},    // level with door 3, left of it
    {'T', 464, 400, 64, 16},    // the middle stack
    {'T', 400, 368, 48, 16},    // level with door 5, right of it
    {'T', 544, 368, 48, 16},    // level with door 2, left of it
    {'T', 448, 352, 32, 16},    // level with the final door, left of it
    {'T', 464, 336, 64, 16},    // the middle stack
    {'T', 432, 304, 32, 16},    // level with door 0, right of it
    {'T', 528, 304, 32, 16},    // level with door 1, left of it
    {'W', 320, 240, 960, 16},   //
    {'W', 624, 256, 16, 192},   //
    {'G', 640, 432, 320, 48},   // rematch screen x 640-960
    {'W', 944, 256, 16, 176},   //
    {'G', 960, 432, 320, 48},   // final screen x 960-1280; o_boss11 at (1232, 360)
    {'W', 1264, 256, 16, 176},  //
};
constexpr Thing kStage9Things[] = {
    {"o_plat04", 2016, 64, 0},
};

constexpr StageLayout kStages[] = {
    {"r_stage0", 4160, 2160, 0x403020, "o_stage0", kStage0Spans, kStage0Things},
    {"r_stage1", 4800, 1200, 0x503818, "o_stage1", kStage1Spans, kStage1Things},
    {"r_stage2", 6400, 1200, 0x604020, "o_stage2", kStage2Spans, kStage2Things},
    {"r_stage3", 5760, 1200, 0x203828, "o_stage3", kStage3Spans, kStage3Things},
    {"r_stage4", 4480, 720, 0x283040, "o_stage4", kStage4Spans, kStage4Things},
    {"r_stage5", 1600, 5040, 0x382830, "o_stage5", kStage5Spans, kStage5Things},
    {"r_stage6", 3200, 720, 0x302030, "o_stage6", kStage6Spans, kStage6Things},
    {"r_stage7", 2880, 2640, 0x202838, "o_stage7", kStage7Spans, kStage7Things},
    {"r_stage8", 4800, 1200, 0x181828, "o_stage8", kStage8Spans, kStage8Things},
    {"r_stage9", 2560, 720, 0x100818, "o_stage9", kStage9Spans, kStage9Things},
};

}  // namespace

std::span<const StageLayout> StageLayouts() { return kStages; }

}  // namespace game::assets

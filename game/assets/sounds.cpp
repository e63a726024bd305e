// The sound table: effects as short tones, music tracks with the loop points of the music
// controller (o_audio), each as long as its loop end and a quarter of a second more, so that the
// controller's jump back to the loop start comes before the sound ends.
#include <cstdio>

#include "game/assets/assets.h"

namespace game::assets {

namespace {

// A tone of `seconds`; the pitch steps through the table so that neighbours sound apart.
constexpr SoundDef Effect(int16_t index, float seconds)
{
    return {index, false, seconds, 0, 0, 220.0f + 30.0f * static_cast<float>(index % 24)};
}
constexpr SoundDef Track(int16_t index, float loopStart, float loopEnd)
{
    return {index, true, loopEnd + 0.25f, loopStart, loopEnd, 110.0f + 10.0f * static_cast<float>(index % 16)};
}
// Music that plays once: the cutscene jingle and the ending music.
constexpr SoundDef Once(int16_t index, float seconds) { return {index, true, seconds, 0, 0, 165.0f}; }

constexpr SoundDef kSounds[] = {
    Effect(0, 0.5f),                                                  // boss death
    Effect(1, 0.3f),                                                  // voice of dalix
    Effect(2, 0.15f),                                                 // jump
    Effect(3, 0.1f),                                                  // guard deflect
    Track(4, 0, 16.78f),                                              // boss fight of stage 9
    Effect(5, 0.2f),                                                  // accelerating shot
    Effect(6, 0.6f),                                                  // player death
    Track(7, 0, 51.12f),                                              // stage 8
    Effect(8, 1.0f),                                                  // start of the stage-8 chase
    Track(9, 0, 26.39f),                                              // boss fights of stages 0 to 5
    Once(10, 4.0f),                                                   // cutscene jingle
    Effect(11, 0.15f),                                                // hit
    Effect(12, 0.2f),                                                 // heavy shot
    Effect(13, 0.2f),                                                 // hopping shot
    Effect(14, 0.4f),                                                 // departure of dalix
    Effect(15, 0.2f),        Effect(16, 0.2f),                        // menu confirm
    Effect(17, 3.0f),                                                 // stage clear jingle
    Track(18, 0, 12.77f),                                             // boss fights of stages 6 and 7
    Effect(19, 0.3f),                                                 // landing thud
    Effect(20, 0.15f),       Effect(21, 0.3f),                        // blast
    Track(22, 0, 65.49f),                                             // stage 0
    Effect(23, 0.3f),                                                 // dash
    Effect(24, 0.4f),                                                 // departure of x
    Track(25, 0, 31.96f),                                             // stage 6
    Effect(26, 0.2f),        Effect(27, 0.2f),                        // volley shot
    Track(28, 0, 63.89f),                                             // stage 1
    Track(29, 0, 58.56f),                                             // stage 4
    Effect(30, 0.4f),                                                 // boss bar filling, looped
    Effect(31, 0.15f),                                                // player hit
    Track(32, 0, 33.53f),                                             // save-data screen
    Effect(33, 0.3f),                                                 // skill of sovek
    Effect(34, 0.2f),        Effect(35, 0.2f), Track(36, 0, 60.01f),  // stage 3
    Effect(37, 2.0f),                                                 // boss warning
    Effect(38, 0.5f),                                                 // hover, looped
    Effect(39, 0.2f),        Effect(40, 0.3f),                        // voice of x
    Track(41, 0, 74.55f),                                             // stage 7
    Effect(42, 0.3f),                                                 // teleport out
    Effect(43, 0.15f),                                                // enemy shot
    Effect(44, 4.0f),                                                 // stage 9 victory jingle
    Effect(45, 0.3f),                                                 // voice of sovek
    Effect(46, 0.15f),                                                // bullet of dalix
    Effect(47, 0.4f),                                                 // departure of sovek
    Effect(48, 0.2f),        Effect(49, 0.3f),                        // pause
    Effect(50, 0.15f),                                                // healing
    Track(51, 0, 54.0f),                                              // stage 2
    Effect(52, 0.3f),                                                 // pickup
    Effect(53, 0.2f),        Effect(54, 0.5f),                        // leaving for a cleared stage
    Track(55, 7.7f, 95.41f),                                          // title screen
    Track(56, 0, 12.78f),                                             // boss fight of stage 8
    Effect(57, 0.1f),                                                 // menu cursor
    Track(58, 0, 83.35f),                                             // stage 9
    Effect(59, 0.2f),        Effect(60, 0.3f),                        // slowing zone
    Track(61, 0, 66.26f),                                             // stage 5
    Effect(62, 1.0f),                                                 // stage start
    Effect(63, 0.2f),                                                 // menu cancel
    Effect(64, 0.15f),                                                // buster shot
    Effect(65, 0.2f),        Effect(66, 0.2f),                        // timed block appears
    Effect(67, 0.15f),                                                // landing
    Track(68, 0, 4.26f),                                              // stage and character select
    Once(69, 20.0f),                                                  // ending
    Effect(70, 0.3f),                                                 // boss gate
    Effect(71, 0.5f),                                                 // teleport in
    Effect(72, 0.2f),        Effect(73, 0.2f),
};

static_assert(std::size(kSounds) == 74);

}  // namespace

std::span<const SoundDef> Sounds() { return kSounds; }

std::string SoundName(const SoundDef& sound)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s_%02d", sound.music ? "bgm" : "snd", static_cast<int>(sound.index));
    return name;
}

}  // namespace game::assets

// The game's data file as the build writes it: it loads with the compiled game's link and the
// runner's built-ins without a message, and every event and creation code it names is an entry of
// the link with a function of the right name.
#include <gtest/gtest.h>

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/console.h"
#include "game/assets/assets.h"
#include "game/link/link.h"
#include "gamedata/writer.h"
#include "gfx/gpu_device.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "shell/game_file.h"
#include "shell/startup.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace data_file_test {

namespace {

using namespace game::assets;

std::vector<uint8_t> ReadBuiltFile()
{
    std::ifstream in(ORV_GAME_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Length in seconds, rate and channels of an Ogg Vorbis image, by Tremor reading it from memory.
struct OggInfo {
    double seconds = -1;
    long rate = 0;
    int channels = 0;
};
OggInfo ReadOgg(const uint8_t* data, size_t size)
{
    struct Source {
        const uint8_t* data;
        size_t size, at;
    } source{data, size, 0};
    ov_callbacks io{};
    io.read_func = [](void* out, size_t unit, size_t count, void* from) -> size_t {
        Source& s = *static_cast<Source*>(from);
        const size_t n = std::min(unit * count, s.size - s.at);
        std::memcpy(out, s.data + s.at, n);
        s.at += n;
        return unit ? n / unit : 0;
    };
    io.seek_func = [](void* from, ogg_int64_t offset, int whence) -> int {
        Source& s = *static_cast<Source*>(from);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s.at) : static_cast<int64_t>(s.size);
        if (base + offset < 0 || base + offset > static_cast<int64_t>(s.size)) return -1;
        s.at = static_cast<size_t>(base + offset);
        return 0;
    };
    io.tell_func = [](void* from) -> long { return static_cast<long>(static_cast<Source*>(from)->at); };
    OggVorbis_File vf;
    OggInfo info;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, io) != 0) return info;
    const vorbis_info* vi = ov_info(&vf, -1);
    info.rate = vi->rate;
    info.channels = vi->channels;
    info.seconds = static_cast<double>(ov_pcm_total(&vf, -1)) / vi->rate;
    ov_clear(&vf);
    return info;
}

std::string EventName(const EntryRow& e) { return std::string("mvl_Object_") + e.a + "_" + e.b + "_" + e.n; }

TEST(GameDataFile, LoadsWithTheLinkAndNamesOnlyLinkEntriesWithFunctions)
{
    std::vector<uint8_t> image = ReadBuiltFile();
    ASSERT_FALSE(image.empty()) << "the build writes " << ORV_GAME_DATA_FILE;
    FrameDriver driver;
    {
        ConsoleCapture errors(ErrorConsole);
        ConsoleCapture release(ReleaseConsole);
        ASSERT_TRUE(driver.LoadGame(image, &Game_CodeLinkInit, &Runner_RegisterBuiltins)) << GameFile_Error();
        // The runner's own table of built-ins notes a name it shortens; nothing of the file or the link.
        std::string rest;
        for (size_t at = 0; at < errors.text().size();) {
            const size_t end = std::min(errors.text().find('\n', at), errors.text().size());
            const std::string line = errors.text().substr(at, end - at);
            if (line.rfind("Code_Function_Add ::", 0) != 0) rest += line + "\n";
            at = end + 1;
        }
        EXPECT_EQ(rest, "");
        EXPECT_EQ(release.text(), "");
    }
    const CodeLinkEntry* entries = game::LinkEntries();
    ASSERT_EQ(game::LinkEntryCount(), static_cast<int32_t>(Entries().size()));

    // Every object as the table gives it, with the handlers of its entry rows.
    // The runner appends one internal object of its own after the file's.
    ASSERT_EQ(Object_Count(), static_cast<int32_t>(Objects().size()) + 1);
    for (const ObjectDef& o : Objects()) {
        const CObject* loaded = Object_FindByIndex(o.index);
        ASSERT_NE(loaded, nullptr) << o.name;
        EXPECT_STREQ(Object_GetName(o.index), o.name);
        EXPECT_EQ(loaded->parent_index, o.parent ? ObjectIndex(o.parent) : -1) << o.name;
    }
    // Each event row is the handler of its object, running that entry's function.
    for (size_t i = 0; i < Entries().size(); ++i) {
        const EntryRow& e = Entries()[i];
        if (e.kind != EntryKind::kEvent) continue;
        SCOPED_TRACE(EventName(e));
        EntryEvent ev;
        std::string why;
        ASSERT_TRUE(DecodeEvent(e, &ev, &why)) << why;
        const CEvent* handler = Object_FindByIndex(ev.object)->GetOwnEvent(ev.type, ev.subtype);
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(handler->code, nullptr);
        EXPECT_EQ(handler->code->linkEntry, &entries[i]);
        EXPECT_EQ(entries[i].name, EventName(e));
        EXPECT_NE(entries[i].event, nullptr);
    }

    // Every creation code of a placed instance names its row's function.
    int32_t codes = 0;
    ASSERT_GE(Room_Count(), 17);
    for (int32_t r = 0; r < 17; ++r) {
        const RoomTemplate* room = Room_Get(r);
        ASSERT_NE(room, nullptr) << r;
        for (const RoomInstanceTemplate& inst : room->instances) {
            if (inst.creationCodeIndex < 0) continue;
            ASSERT_LT(inst.creationCodeIndex, game::LinkEntryCount());
            const CodeLinkEntry& entry = entries[inst.creationCodeIndex];
            EXPECT_NE(inst.creationCode, nullptr) << entry.name;
            EXPECT_EQ(inst.creationCode, entry.event) << entry.name;
            EXPECT_EQ(std::string(entry.name).rfind(std::string("mvl_RoomCC_") + room->name + "_", 0), 0u) << entry.name;
            ++codes;
        }
    }
    EXPECT_EQ(codes, 121);

    // The music tracks are Ogg Vorbis as long as the table says (the loop end and a quarter of a
    // second), the effects short WAVE tones.
    for (const SoundDef& s : Sounds()) {
        SCOPED_TRACE(SoundName(s));
        const cAudio_Sound* sound = Audio_GetSound(s.index);
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->waveData, nullptr);
        EXPECT_EQ(sound->IsCompressed(), s.music);
        if (!s.music) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound->waveData), 4), "RIFF");
            continue;
        }
        const OggInfo ogg = ReadOgg(sound->waveData, sound->waveSize);
        EXPECT_NEAR(ogg.seconds, s.seconds, 0.01);
        EXPECT_EQ(ogg.channels, 1);
    }
}

// The sprites of the game's first seconds share one texture page that holds nothing else, so the
// start makes that page alone.
TEST(GameDataFile, TheFrontPageHoldsTheFirstSecondsSpritesAlone)
{
    std::vector<uint8_t> image = ReadBuiltFile();
    FrameDriver driver;
    ASSERT_TRUE(driver.LoadGame(image, &Game_CodeLinkInit, &Runner_RegisterBuiltins)) << GameFile_Error();
    std::set<int32_t> front;
    for (int16_t index : FrontPageSprites()) front.insert(index);
    std::set<int32_t> frontPages, otherPages;
    for (size_t i = 0; i < Sprites().size(); ++i) {
        const CSprite* s = Sprite_Get(static_cast<int32_t>(i));
        ASSERT_NE(s, nullptr) << i;
        for (const TexturePageEntry* e : s->entries) {
            ASSERT_NE(e, nullptr) << Sprites()[i].name;
            (front.count(static_cast<int32_t>(i)) ? frontPages : otherPages).insert(e->textureId);
        }
    }
    ASSERT_EQ(frontPages.size(), 1u);
    EXPECT_EQ(otherPages.count(*frontPages.begin()), 0u);
}

// What a stage draws in a row shares one texture page, so that those draws join one batch: the
// HUD (with its bar's back and tick), and boss 06's pieces; each moved sprite keeps its frames'
// sizes.
TEST(GameDataFile, TheStagesRunsOfDrawsShareAPage)
{
    std::vector<uint8_t> image = ReadBuiltFile();
    FrameDriver driver;
    ASSERT_TRUE(driver.LoadGame(image, &Game_CodeLinkInit, &Runner_RegisterBuiltins)) << GameFile_Error();
    const auto index = [](std::string_view name) {
        for (const SpriteDef& s : Sprites())
            if (name == s.name) return static_cast<int32_t>(s.index);
        return -1;
    };
    const auto pagesOf = [](const std::vector<int32_t>& sprites) {
        std::set<int32_t> pages;
        for (int32_t i : sprites) {
            const CSprite* s = Sprite_Get(i);
            EXPECT_NE(s, nullptr) << i;
            if (!s) continue;
            const SpriteDef& def = Sprites()[static_cast<size_t>(i)];
            EXPECT_EQ(s->entries.size(), static_cast<size_t>(def.frames)) << def.name;
            for (const TexturePageEntry* e : s->entries) {
                EXPECT_NE(e, nullptr) << def.name;
                if (!e) continue;
                EXPECT_EQ(e->width, def.width) << def.name;
                EXPECT_EQ(e->height, def.height) << def.name;
                pages.insert(e->textureId);
            }
        }
        return pages;
    };
    std::vector<int32_t> hud, boss;
    for (const char* name : {"spr_hud_frame", "spr_hud_energy", "spr_hud_tick_small", "spr_hud_gauge", "spr_bar_end", "spr_hud_face",
                             "spr_hud_face_small", "spr_bar_back", "spr_bar_tick"})
        hud.push_back(index(name));
    for (const SpriteDef& s : Sprites())
        if (std::string_view(s.name).starts_with("spr_boss06_piece")) boss.push_back(s.index);
    ASSERT_EQ(boss.size(), 18u);
    const std::set<int32_t> hudPages = pagesOf(hud), bossPages = pagesOf(boss);
    EXPECT_EQ(hudPages.size(), 1u);
    EXPECT_EQ(bossPages.size(), 1u);
}

TEST(GameDataFile, EachFrameDrawsInItsOwnColourWithItsOriginMarked)
{
    // A room of its own after the game's: level pieces without events, drawn by default.
    GameDataOptions options;
    options.music = MusicMode::kShortWave;
    RoomDef room;
    room.name = "r_pixels";
    room.colour = 0x000000;
    const int16_t solid = static_cast<int16_t>(ObjectIndex("o_solid")), ladder = static_cast<int16_t>(ObjectIndex("o_ladder"));
    room.instances = {{solid, 16, 16}, {ladder, 48, 16}, {ladder, 80, 16}};
    room.instances[2].yscale = 2;
    options.extraRooms = {room};
    options.roomOrder = {17};
    gamedata::Writer writer;
    std::string error;
    ASSERT_TRUE(WriteGameData(writer, options, &error)) << error;
    std::vector<uint8_t> image = writer.Bytes();

    FrameDriver driver(false, GRDeviceBackend::kOffscreen, 320, 240);
    ASSERT_TRUE(driver.LoadGame(image, &Game_CodeLinkInit, &Runner_RegisterBuiltins)) << GameFile_Error();
    if (!GR_Device() || GR_Device()->Kind() != GpuBackendKind::kGlOffscreen) GTEST_SKIP() << "no offscreen GPU";
    driver.Start();
    ASSERT_EQ(driver.Run(2), 2);
    // The room's 320 x 240 view fills the 320 x 240 frame.
    auto at = [&](int32_t x, int32_t y) { return driver.FramePixel(x, y); };
    const int32_t solidSprite = Objects()[static_cast<size_t>(solid)].sprite, ladderSprite = Objects()[static_cast<size_t>(ladder)].sprite;
    EXPECT_EQ(at(16, 16), kOriginMark) << "origin of the solid";
    EXPECT_EQ(at(20, 19), FrameColour(solidSprite, 0));
    EXPECT_EQ(at(31, 23), FrameColour(solidSprite, 0)) << "the solid's last pixel";
    EXPECT_EQ(at(32, 16), 0xFF000000u) << "the background right of it";
    EXPECT_EQ(at(16, 24), 0xFF000000u) << "the background below its 8 rows";
    EXPECT_EQ(at(50, 20), FrameColour(ladderSprite, 0));
    EXPECT_EQ(at(48, 16), kOriginMark);
    EXPECT_EQ(at(90, 46), FrameColour(ladderSprite, 0)) << "the stretched ladder's second tile";
}

}  // namespace

}  // namespace data_file_test

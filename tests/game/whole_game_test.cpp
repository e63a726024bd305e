// The whole game played from its first step by the route's recording (tests/game/route): the stored
// recording is the one the route tool makes from the route, and played through the harness it
// changes rooms at the recorded steps with the recorded globals, raises no error report, keeps one
// of each persistent controller in every room and leaves nothing of a room's enemies behind it.
//
// After a change to the game or the route:
//   ./build/test/route tests/game/route/orvandel.route tests/game/route/orvandel.rec
//   ORV_REWRITE_ROUTE=1 ./build/test/test_game --source=whole_game_test.cpp
// The second writes tests/game/route/orvandel.rooms (every room change: step, room, the checksum
// of the globals, the route's section) from the run instead of comparing with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/variable_names.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "input/input_recorder.h"
#include "route/route_recording.h"
#include "script/error_report.h"
#include "support/game_harness.h"
#include "support/script_room.h"
#include "world/instance.h"

namespace whole_game_test {

using namespace game;

const std::filesystem::path kDir = ORV_ROUTE_DIR;
constexpr const char* kRoute = "orvandel.route";
constexpr const char* kRecording = "orvandel.rec";
constexpr const char* kChanges = "orvandel.rooms";

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150;
constexpr int32_t kEnemy = 24, kEnemyShot = 28, kPlayer = 172;
constexpr int32_t kLogoRoom = 0, kTitleRoom = 2, kFirstStageRoom = 6, kLastStageRoom = 15;
constexpr int kTitleStep = 200;

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ---- the checksum of the globals ----

uint64_t Mix(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A value by its kind: numbers by their bits, texts by their bytes, arrays element by element;
// anything else (methods, structs) by its kind alone.
uint64_t MixValue(uint64_t h, const Value& v, int depth)
{
    const uint32_t kind = v.isNumber() ? 0 : v.kind();
    h = Mix(h, &kind, sizeof kind);
    if (v.isNumber()) {
        const double r = v.real();
        return Mix(h, &r, sizeof r);
    }
    if (v.isString()) return Mix(h, v.text(), std::strlen(v.text()));
    if (v.isArray() && depth < 4) {
        const int32_t n = v.length();
        h = Mix(h, &n, sizeof n);
        for (int32_t i = 0; i < n; ++i) h = MixValue(h, v[i], depth + 1);
    }
    return h;
}

uint64_t GlobalsChecksum()
{
    uint64_t h = 14695981039346656037ull;
    for (int32_t slot = 0; slot < Code_Variable_GlobalCount(); ++slot) {
        const char* name = Code_Variable_GlobalName(slot);
        if (!name) continue;
        h = Mix(h, name, std::strlen(name));
        h = MixValue(h, GameHarness::Global(name), 0);
    }
    return h;
}

// ---- the recorded room changes ----

struct Change {
    int32_t step = 0, room = -1;
    uint64_t sum = 0;
    std::string section;
};

std::string Describe(const Change& c)
{
    char sum[24];
    std::snprintf(sum, sizeof sum, "%016" PRIx64, c.sum);
    return std::to_string(c.step) + " " + std::to_string(c.room) + " " + sum + " " + c.section;
}

std::vector<Change> ReadChanges(const std::filesystem::path& file)
{
    std::vector<Change> out;
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Change c;
        std::string sum;
        if (words >> c.step >> c.room >> sum >> c.section) {
            c.sum = std::strtoull(sum.c_str(), nullptr, 16);
            out.push_back(c);
        }
    }
    return out;
}

void WriteChanges(const std::filesystem::path& file, const std::vector<Change>& changes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "# The room changes of the whole-game route, written by whole_game_test.cpp (ORV_REWRITE_ROUTE=1):\n"
           "# step room checksum-of-the-globals section\n";
    for (const Change& c : changes) out << Describe(c) << "\n";
}

// ---- the run ----

std::vector<double> IdsOf(int32_t object)
{
    std::vector<double> ids;
    const Code c(nullptr, nullptr);
    c.with(object, [&](Code& w) { ids.push_back(w[v_id].real()); });
    return ids;
}

bool Exists(double id) { return ScriptRoom::Builtin("instance_exists", {id}).truthy(); }

// The step, the section, the room, the last ten room changes and the player's position.
std::string Context(const route::Script& script, int step, const std::vector<Change>& changes)
{
    std::ostringstream o;
    const route::Section* s = route::SectionAt(script, step);
    o << "at step " << step << " (section " << (s ? s->name : "past the route") << ", its step " << (s ? step - s->start : 0) << "), room "
      << GameHarness::CurrentRoom() << "\nthe last room changes:";
    for (size_t i = changes.size() > 10 ? changes.size() - 10 : 0; i < changes.size(); ++i) o << "\n  " << Describe(changes[i]);
    if (CInstance* p = GameHarness::First(kPlayer)) {
        const Code c(p, p);
        o << "\nthe player (object " << p->objectIndex << ") at " << c[v_x].real() << ", " << c[v_y].real();
    } else {
        o << "\nno player";
    }
    return o.str();
}

// The stored recording is what the tool makes of the route: neither changes without the other.
TEST(WholeGame, TheStoredRecordingIsTheRoutes)
{
    const route::Script script = route::Load(kDir / kRoute);
    ASSERT_EQ(script.error, "");
    std::string bytes, error;
    ASSERT_TRUE(route::Record(script, &bytes, &error)) << error;
    EXPECT_TRUE(ReadFile(kDir / kRecording) == bytes)
        << "the recording is not the route's; write it again: ./build/test/route tests/game/route/orvandel.route "
           "tests/game/route/orvandel.rec";
}

// The tool's recording of a route is byte for byte what the input recorder saves when the game is
// played live with the same keys from its first step (the logo and the title's first steps here).
TEST(WholeGame, TheToolsRecordingIsWhatALiveRunRecords)
{
    const route::Script script = route::Parse("section a 260\n3-9 ENTER\n5 W\n201-230 S D\n215 I\n");
    ASSERT_EQ(script.error, "");
    std::string tool, error;
    ASSERT_TRUE(route::Record(script, &tool, &error)) << error;

    GameHarness game;
    for (const route::KeyEvent& e : script.events) {
        if (e.down) game.KeyDown(e.step, e.key);
        else game.KeyUp(e.step, e.key);
    }
    ASSERT_TRUE(IO_StartRecording(IO_RECORD_KEYBOARD));
    game.StartGame();
    ASSERT_EQ(game.Run(script.steps), script.steps);
    std::string live;
    ASSERT_TRUE(IO_TakeRecording(&live));
    EXPECT_TRUE(live == tool) << "live " << live.size() << " bytes, the tool's " << tool.size();
}

TEST(WholeGame, TheRoutePlaysThroughTheGameAsRecorded)
{
    const route::Script script = route::Load(kDir / kRoute);
    ASSERT_EQ(script.error, "");
    const bool rewrite = std::getenv("ORV_REWRITE_ROUTE") != nullptr;
    const std::vector<Change> expected = ReadChanges(kDir / kChanges);
    if (!rewrite) {
        ASSERT_FALSE(expected.empty()) << "no room changes in " << kChanges;
    }

    GameHarness game;
    std::filesystem::create_directories(game.SaveArea());
    std::filesystem::copy_file(kDir / kRecording, game.SaveArea() / kRecording, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(IO_LoadInputPlayback(kRecording));
    ASSERT_EQ(IO_RecordedFrames(), script.steps);
    ASSERT_TRUE(IO_StartPlayback());
    game.StartGame();
    Error_ResetState();

    std::vector<Change> changes;
    int32_t room = GameHarness::CurrentRoom();
    ASSERT_EQ(room, kLogoRoom);
    std::vector<double> foes;  // the enemies, bosses and enemy shots of the room before this step
    for (int step = 1; step <= script.steps; ++step) {
        foes = IdsOf(kEnemy);
        for (double id : IdsOf(kEnemyShot)) foes.push_back(id);
        ASSERT_EQ(game.Run(1), 1) << "the game ended " << Context(script, step, changes);
        ASSERT_FALSE(Error_Occurred()) << Error_GetLastText() << "\n" << Context(script, step, changes);
        for (int32_t object : {kView, kAudio, kInput, kGame})
            ASSERT_EQ(GameHarness::Count(object), 1) << "object " << object << " " << Context(script, step, changes);
        if (GameHarness::CurrentRoom() == room) continue;
        room = GameHarness::CurrentRoom();
        const route::Section* section = route::SectionAt(script, step);
        changes.push_back({step, room, GlobalsChecksum(), section ? section->name : "-"});
        for (double id : foes)
            ASSERT_FALSE(Exists(id)) << "instance " << id << " of the old room is left " << Context(script, step, changes);
        if (rewrite) continue;
        const size_t n = changes.size() - 1;
        ASSERT_LT(n, expected.size()) << "a room change that was not recorded " << Context(script, step, changes);
        ASSERT_EQ(Describe(changes[n]), Describe(expected[n])) << "the recorded change " << Context(script, step, changes);
    }
    if (rewrite) {
        WriteChanges(kDir / kChanges, changes);
        std::printf("wrote %zu room changes to %s\n", changes.size(), (kDir / kChanges).c_str());
        return;
    }
    EXPECT_EQ(changes.size(), expected.size()) << "room changes recorded but not made " << Context(script, script.steps, changes);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0].step, kTitleStep);
    EXPECT_EQ(changes[0].room, kTitleRoom);
    // The title's keyboard screen bound jump to I, and the configuration file keeps it.
    const std::string cfg = ReadFile(game.SaveArea() / "Orvandel.cfg");
    EXPECT_NE(cfg.find("JUMP=\"73"), std::string::npos) << cfg;
    // A route that stops inside a stage leaves the player alive there.
    if (GameHarness::CurrentRoom() >= kFirstStageRoom && GameHarness::CurrentRoom() <= kLastStageRoom) {
        EXPECT_NE(GameHarness::First(kPlayer), nullptr) << Context(script, script.steps, changes);
        EXPECT_GT(GameHarness::Global("hp")[GameHarness::Global("ri")].real(), 0) << Context(script, script.steps, changes);
    }
    // Every stage section that ends in a room change (the stage won) has its stage cleared.
    const Value clear = GameHarness::Global("clear");
    for (const route::Section& s : script.sections) {
        if (s.name.size() < 6 || s.name.compare(0, 5, "stage") != 0 || s.name[5] < '0' || s.name[5] > '9') continue;
        const int32_t last = s.start + s.length - 1;
        if (std::none_of(changes.begin(), changes.end(), [&](const Change& c) { return c.step == last; })) continue;
        EXPECT_EQ(clear[s.name[5] - '0'].real(), 1) << s.name;
    }
}

}  // namespace whole_game_test

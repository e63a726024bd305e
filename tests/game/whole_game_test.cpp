// The whole game played from its first step by the route's recording (tests/game/route): the stored
// recording is the one the route tool makes from the route, and played through the harness it
// changes rooms at the recorded steps with the recorded globals, raises no error report, keeps one
// of each persistent controller in every room, leaves nothing of a room's enemies behind it, holds
// no more ds maps and buffers than the title did beyond those of its live actors, and plays some
// stage's music past its loop end.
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
#include "data/buffer_table.h"
#include "data/ds.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "input/input_recorder.h"
#include "route/route_recording.h"
#include "script/error_report.h"
#include "support/game_harness.h"
#include "support/script_room.h"
#include "world/instances/instance.h"

namespace whole_game_test {

using namespace game;

const std::filesystem::path kDir = ORV_ROUTE_DIR;
constexpr const char* kRoute = "orvandel.route";
constexpr const char* kRecording = "orvandel.rec";
constexpr const char* kChanges = "orvandel.rooms";

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150;
constexpr int32_t kEnemy = 24, kEnemyShot = 28, kPlayer = 172;
constexpr int32_t kLogoRoom = 0, kTitleRoom = 2, kFirstStageRoom = 6, kLastStageRoom = 15, kEndRoom = 16;
constexpr int32_t kEnd = 161, kEndTrack = 69;
constexpr int kTitleStep = 200;
constexpr int32_t kAll = -3;   // every instance, in a with statement
constexpr double kDsMap = 1;   // ds_exists's kind of a map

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

// A value as text: numbers as the shortest form that reads back exactly, arrays in brackets.
void Print(std::ostream& o, const Value& v)
{
    if (v.isArray()) {
        o << "[";
        for (int32_t i = 0; i < v.length(); ++i) {
            if (i) o << ",";
            Print(o, v[i]);
        }
        o << "]";
    } else if (v.isNumber()) {
        char n[32];
        std::snprintf(n, sizeof n, "%.17g", v.real());
        o << n;
    } else {
        o << "?";
    }
}

// The globals the run ends with that two runs must agree on: the game's time, the stages won,
// and the team's health and gauges.
std::string FinalState()
{
    std::ostringstream o;
    for (const char* name : {"time", "clear", "hp", "rp", "mp"}) {
        o << (std::strcmp(name, "time") ? " " : "") << name << " ";
        Print(o, GameHarness::Global(name));
    }
    return o.str();
}

// What the file beside the route records: the room changes and the final globals.
struct Recorded {
    std::vector<Change> changes;
    std::string final;
};

constexpr const char* kFinal = "final ";

Recorded ReadRecorded(const std::filesystem::path& file)
{
    Recorded out;
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind(kFinal, 0) == 0) {
            out.final = line.substr(std::strlen(kFinal));
            continue;
        }
        std::istringstream words(line);
        Change c;
        std::string sum;
        if (words >> c.step >> c.room >> sum >> c.section) {
            c.sum = std::strtoull(sum.c_str(), nullptr, 16);
            out.changes.push_back(c);
        }
    }
    return out;
}

void WriteRecorded(const std::filesystem::path& file, const Recorded& recorded)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "# The room changes of the whole-game route, written by whole_game_test.cpp (ORV_REWRITE_ROUTE=1):\n"
           "# step room checksum-of-the-globals section; then the globals the run ends with\n";
    for (const Change& c : recorded.changes) out << Describe(c) << "\n";
    out << kFinal << recorded.final << "\n";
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

// The recording played through the harness from the game's first step (a fresh save area holding
// it), a step at a time, with the room changes it makes.
class Replay {
public:
    explicit Replay(const route::Script& script) : script_(script)
    {
        std::filesystem::create_directories(game_.SaveArea());
        std::filesystem::copy_file(kDir / kRecording, game_.SaveArea() / kRecording, std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(IO_LoadInputPlayback(kRecording));
        EXPECT_EQ(IO_RecordedFrames(), script.steps);
        EXPECT_TRUE(IO_StartPlayback());
        game_.StartGame();
        Error_ResetState();
        room_ = GameHarness::CurrentRoom();
    }

    // Runs the next step; true when it changed the room.
    bool Step()
    {
        ++step_;
        if (game_.Run(1) != 1) {
            ended_ = true;
            return false;
        }
        if (GameHarness::CurrentRoom() == room_) return false;
        room_ = GameHarness::CurrentRoom();
        const route::Section* section = route::SectionAt(script_, step_);
        changes_.push_back({step_, room_, GlobalsChecksum(), section ? section->name : "-"});
        return true;
    }

    int At() const { return step_; }
    bool Ended() const { return ended_; }
    const std::vector<Change>& Changes() const { return changes_; }
    GameHarness& Game() { return game_; }

private:
    const route::Script& script_;
    GameHarness game_;
    int step_ = 0;
    int32_t room_ = -1;
    bool ended_ = false;
    std::vector<Change> changes_;
};

// ---- the game's data structures and its music ----

// The live ds maps and buffers.
struct Structures {
    int32_t maps = 0, buffers = 0;
};

Structures CountStructures()
{
    int32_t highest = 0, length = 0;
    Structures s;
    s.maps = DsPool_CountUsed(DS_KIND_MAP, &highest, &length);
    s.buffers = Buffer_CountLive(&highest, &length);
    return s;
}

// The live instances whose animation holds its two state maps (the animation's map and the map of
// its end methods, made by anim_init and freed by anim_destroy from the actor's Clean Up).
int32_t AnimatedActors()
{
    int32_t n = 0;
    const Code c(nullptr, nullptr);
    c.with(kAll, [&](Code& w) {
        CInstance* inst = Instance_FindById(static_cast<int32_t>(w[v_id].real()));
        if (GameHarness::HasVar(inst, "anim_map") &&
            ScriptRoom::Builtin("ds_exists", {GameHarness::Var(inst, "anim_map"), kDsMap}).truthy())
            ++n;
    });
    return n;
}

// The ds maps and buffers of the game are those it had when the title room was first entered (the
// music controller's map of loop points, the recording being played), and the two state maps of
// each animated actor alive now: an actor's maps live as long as the actor, so a room of actors
// legitimately holds more than the title, and a map of an actor that is gone is a leak.
void ExpectTheTitlesStructures(const Structures& title, const std::string& context)
{
    const Structures now = CountStructures();
    const int32_t actors = AnimatedActors();
    EXPECT_EQ(now.maps, title.maps + 2 * actors) << "ds maps (" << actors << " animated actors) " << context;
    EXPECT_EQ(now.buffers, title.buffers) << "buffers " << context;
}

// The stages' music tracks (stages 0 to 9).
constexpr int32_t kStageTracks[] = {22, 28, 51, 36, 29, 61, 25, 41, 7, 58};

// The music controller's current track and where it plays, read after each step: a stage's track
// that goes back from within a step or two of its loop end has passed the loop end.
class MusicWatch {
public:
    void Step(int step)
    {
        CInstance* audio = GameHarness::First(kAudio);
        const Value primary = audio ? GameHarness::Var(audio, "PrimaryTrack") : Value();
        if (!primary.isArray() || primary.length() < 5 || !primary[1].truthy()) {
            track_ = -1;
            return;
        }
        const int32_t track = static_cast<int32_t>(primary[4].real());
        if (primary[3].length() < 2) {  // a track without loop points
            track_ = track;
            return;
        }
        const double end = primary[3][1].real();
        const double pos = ScriptRoom::Builtin("audio_sound_get_track_position", {primary[1]}).real();
        const bool stage = std::find(std::begin(kStageTracks), std::end(kStageTracks), track) != std::end(kStageTracks);
        if (stage && track == track_ && pos < pos_ && pos_ >= end - kNearEnd && loops_++ == 0) first_ = step;
        track_ = track;
        pos_ = pos;
    }
    int Loops() const { return loops_; }
    // The track playing after the last step (-1: none).
    int32_t Track() const { return track_; }
    // The step of the first loop (0: none yet).
    int First() const { return first_; }

private:
    static constexpr double kNearEnd = 0.1;  // seconds: six steps
    int32_t track_ = -1;
    double pos_ = 0;
    int loops_ = 0, first_ = 0;
};

// The scene before a stage (stages 0 to 6): its boss's figure drops in, and its name shows when
// the scene's phase moves on from the figure's arrival.
constexpr int32_t kSceneRoom = 5, kScene = 159;
constexpr int32_t kSceneActors[] = {49, 137, 86, 93, 75, 88, 195};

class SceneWatch {
public:
    void Step()
    {
        CInstance* scene = GameHarness::First(kScene);
        if (GameHarness::CurrentRoom() != kSceneRoom || !scene) return;
        const auto stage = static_cast<size_t>(GameHarness::Global("stage").real());
        if (stage >= std::size(kSceneActors)) return;
        // Object 49 is the parent of the other figures, so only one figure may count.
        actor_[stage] = actor_[stage] || GameHarness::Count(kSceneActors[stage]) == 1;
        named_[stage] = named_[stage] || GameHarness::Var(scene, "step").real() >= 1;
    }
    bool Shown(size_t stage) const { return stage < std::size(kSceneActors) && actor_[stage] && named_[stage]; }

private:
    bool actor_[std::size(kSceneActors)] = {}, named_[std::size(kSceneActors)] = {};
};

// Stage 9's rematches: the health each of the six earlier bosses has behind its door when it first
// shows (a negative number until then).
constexpr int32_t kRematchBosses[] = {44, 72, 53, 144, 30, 73};
constexpr double kRematchHealth = 45;
class RematchWatch {
public:
    void Step()
    {
        if (GameHarness::CurrentRoom() != kLastStageRoom) return;
        for (size_t i = 0; i < std::size(kRematchBosses); ++i)
            if (CInstance* boss = GameHarness::First(kRematchBosses[i]); boss && health_[i] < 0)
                health_[i] = GameHarness::Var(boss, "hp").real();
    }
    double Health(size_t i) const { return health_[i]; }

private:
    double health_[std::size(kRematchBosses)] = {-1, -1, -1, -1, -1, -1};
};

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
    const Recorded expected = ReadRecorded(kDir / kChanges);
    if (!rewrite) {
        ASSERT_FALSE(expected.changes.empty()) << "no room changes in " << kChanges;
    }

    Recorded first;
    {
        Replay run(script);
        ASSERT_EQ(GameHarness::CurrentRoom(), kLogoRoom);
        const std::vector<Change>& changes = run.Changes();
        std::vector<double> foes;  // the enemies, bosses and enemy shots of the room before this step
        Structures atTitle;        // when the title room is first entered
        MusicWatch music;
        SceneWatch scenes;
        RematchWatch rematches;
        while (run.At() < script.steps) {
            foes = IdsOf(kEnemy);
            for (double id : IdsOf(kEnemyShot)) foes.push_back(id);
            const bool changed = run.Step();
            const int step = run.At();
            ASSERT_FALSE(run.Ended()) << "the game ended " << Context(script, step, changes);
            ASSERT_FALSE(Error_Occurred()) << Error_GetLastText() << "\n" << Context(script, step, changes);
            for (int32_t object : {kView, kAudio, kInput, kGame})
                ASSERT_EQ(GameHarness::Count(object), 1) << "object " << object << " " << Context(script, step, changes);
            music.Step(step);
            scenes.Step();
            rematches.Step();
            if (!changed) continue;
            if (changes.back().room == kTitleRoom && changes.size() == 1) atTitle = CountStructures();
            ASSERT_NO_FATAL_FAILURE(ExpectTheTitlesStructures(atTitle, Context(script, step, changes)));
            for (double id : foes)
                ASSERT_FALSE(Exists(id)) << "instance " << id << " of the old room is left " << Context(script, step, changes);
            if (rewrite) continue;
            const size_t n = changes.size() - 1;
            ASSERT_LT(n, expected.changes.size()) << "a room change that was not recorded " << Context(script, step, changes);
            ASSERT_EQ(Describe(changes[n]), Describe(expected.changes[n])) << "the recorded change " << Context(script, step, changes);
        }
        first = {changes, FinalState()};
        if (rewrite) {
            WriteRecorded(kDir / kChanges, first);
            std::printf("wrote %zu room changes to %s\n", changes.size(), (kDir / kChanges).c_str());
            return;
        }
        // No map or buffer is left behind by the run (each actor's two are freed with it).
        ExpectTheTitlesStructures(atTitle, Context(script, script.steps, changes));
        // Some stage's music played past its loop end and went on from its loop start.
        EXPECT_GE(music.Loops(), 1) << "no stage's music passed its loop end";
        EXPECT_EQ(changes.size(), expected.changes.size()) << "room changes recorded but not made " << Context(script, script.steps, changes);
        EXPECT_EQ(first.final, expected.final) << "the globals the run ends with";
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes[0].step, kTitleStep);
        EXPECT_EQ(changes[0].room, kTitleRoom);
        // The title's keyboard screen bound jump to I, and the configuration file keeps it.
        const std::string cfg = ReadFile(run.Game().SaveArea() / "Orvandel.cfg");
        EXPECT_NE(cfg.find("JUMP=\"73"), std::string::npos) << cfg;
        // A route that reaches the ending stands in it with its one controller and its music, after
        // stage 9's six rematches, each boss at its rematch health.
        if (GameHarness::CurrentRoom() == kEndRoom) {
            EXPECT_EQ(GameHarness::Count(kEnd), 1);
            EXPECT_EQ(music.Track(), kEndTrack);
            for (size_t i = 0; i < std::size(kRematchBosses); ++i) EXPECT_EQ(rematches.Health(i), kRematchHealth) << kRematchBosses[i];
        }
        // A route that stops inside a stage leaves the player alive there.
        if (GameHarness::CurrentRoom() >= kFirstStageRoom && GameHarness::CurrentRoom() <= kLastStageRoom) {
            EXPECT_NE(GameHarness::First(kPlayer), nullptr) << Context(script, script.steps, changes);
            EXPECT_GT(GameHarness::Global("hp")[GameHarness::Global("ri")].real(), 0) << Context(script, script.steps, changes);
        }
        // Every stage section that ends in a room change (the stage won) has its stage cleared, and
        // every scene played (stages 0 to 6 have one) showed its boss's figure and name.
        const Value clear = GameHarness::Global("clear");
        for (const route::Section& s : script.sections) {
            if (s.name.rfind("cutscene", 0) == 0 && std::stoul(s.name.substr(8)) < std::size(kSceneActors)) {
                EXPECT_TRUE(scenes.Shown(std::stoul(s.name.substr(8)))) << s.name;
            }
            if (s.name.size() < 6 || s.name.compare(0, 5, "stage") != 0 || s.name[5] < '0' || s.name[5] > '9') continue;
            const int32_t last = s.start + s.length - 1;
            if (std::none_of(changes.begin(), changes.end(), [&](const Change& c) { return c.step == last; })) continue;
            EXPECT_EQ(clear[s.name[5] - '0'].real(), 1) << s.name;
        }
    }

    // Played again in the same process, the run changes rooms at the same steps with the same
    // globals and ends with the same globals.
    Replay again(script);
    while (again.At() < script.steps && !again.Ended()) again.Step();
    ASSERT_EQ(again.Changes().size(), first.changes.size());
    for (size_t i = 0; i < first.changes.size(); ++i) EXPECT_EQ(Describe(again.Changes()[i]), Describe(first.changes[i]));
    EXPECT_EQ(FinalState(), first.final);
}

}  // namespace whole_game_test

#pragma once
// Audio running on the manual output: a game data image written by our writer holds the sounds
// (generated samples), the audio core starts on a manual output, and the test pumps one block at a
// time, deterministically. The layer clock is the test's: it stands still unless the test moves it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_chunk.h"
#include "audio/audio_state.h"
#include "audio/sound.h"
#include "audio/sound_builtins.h"
#include "audio/voice.h"
#include "core/game_file_cursor.h"
#include "core/ref_string.h"
#include "data/async_events.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gamedata/sond.h"
#include "platform/audio_device/audio_device.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/ds_map_read.h"

// One sound of the test's game data: generated samples and how they are stored.
struct TestSound {
    std::string name;
    std::vector<int16_t> samples;  // interleaved
    int32_t channels = 1;
    int32_t rate = 48000;
    int32_t bits = 16;
    int32_t kind = 101;
    float gain = 1;
    int32_t group = 0;
};

inline int64_t g_TestAudioClock = 0;
inline int64_t TestAudioClock() { return g_TestAudioClock; }

// One Audio Playback Ended event as posted: its three map entries.
struct PlaybackEnded {
    double soundId = 0, assetId = 0, wasStopped = 0;
    bool operator==(const PlaybackEnded&) const = default;
};

class AudioTest : public ::testing::Test {
protected:
    static constexpr int64_t kClockStart = 1000000;

    static AudioOutputFormat FloatStereo(uint32_t rate = 48000)
    {
        AudioOutputFormat f;
        f.frequency = rate;
        f.channels = 2;
        f.sample = AudioSampleType::kFloat32;
        f.blockFrames = 1600;
        return f;
    }

    void SetUp() override { StartAudio(); }
    void TearDown() override
    {
        Audio_ResetState();
        DS_Reset();
        output_ = nullptr;
    }

    // Starts audio on a manual output of the given format.
    void StartAudio(const AudioOutputFormat& format = FloatStereo())
    {
        Audio_ResetState();
        DS_Reset();
        g_TestAudioClock = kClockStart;
        AL_SetClock(TestAudioClock);
        Audio_Configure(false, true);
        auto output = std::make_unique<ManualAudioOutput>(format);
        output_ = output.get();
        Audio_UseOutput(std::move(output));
        Audio_Init();
    }

    // Writes the sounds into SOND and AUDO of a game data image (kept by the fixture), reads the
    // chunks and prepares the sounds. Sound i is asset i with AUDO entry i.
    void LoadSounds(const std::vector<TestSound>& sounds, const std::vector<std::string>& groups = {})
    {
        std::vector<std::optional<gamedata::SoundRecord>> records;
        std::vector<std::optional<std::vector<uint8_t>>> entries;
        for (size_t i = 0; i < sounds.size(); ++i) {
            const TestSound& s = sounds[i];
            gamedata::SoundRecord r;
            r.name = s.name.empty() ? "snd" + std::to_string(i) : s.name;
            r.kind = s.kind;
            r.gain = s.gain;
            r.group = s.group;
            r.audioIndex = static_cast<int32_t>(i);
            records.push_back(r);
            entries.push_back(gamedata::WaveImage(s.samples, s.channels, s.rate, s.bits));
        }
        LoadRecords(records, entries, groups.empty() ? std::nullopt : std::make_optional(groups));
    }

    // The same from SOND records and AUDO entries as given (empty ones write offset 0); an AGRP
    // chunk is written when `groups` is given.
    void LoadRecords(const std::vector<std::optional<gamedata::SoundRecord>>& records,
                     const std::vector<std::optional<std::vector<uint8_t>>>& entries,
                     const std::optional<std::vector<std::string>>& groups = std::nullopt)
    {
        gamedata::Writer w;
        if (groups) gamedata::WriteAgrp(w, *groups);
        gamedata::WriteSond(w, records);
        gamedata::WriteAudo(w, entries);
        image_ = w.Bytes();
        file_ = std::make_unique<GameFileImage>(image_.data(), image_.size());
        ASSERT_EQ(GameFile_CheckForm(*file_), GameFileForm::kOk);
        GameFileChunk c;
        for (GameFileChunkWalk walk(*file_); walk.Next(c);) {
            GameFileCursor cur(*file_, c);
            if (c.tag == GameFile_Tag("SOND")) Audio_Load(cur);
            if (c.tag == GameFile_Tag("AUDO")) Audio_WAVs(cur);
            if (c.tag == GameFile_Tag("AGRP")) AudioGroup_Load(cur);
        }
        ASSERT_FALSE(file_->Failed()) << file_->Error();
        Audio_PrepareSounds();
    }

    // A mono 16-bit sound of the samples, loaded alone as asset 0.
    void LoadMono(const std::vector<int16_t>& samples, int32_t rate = 48000) { LoadSounds({{"snd", samples, 1, rate}}); }

    // One block of the manual output, as numbers (floats -1..1, or 16-bit values).
    std::vector<float> Pump(uint32_t frames = 1600) { return output_->PumpSamples(frames); }
    // Channel c of an interleaved stereo block.
    static std::vector<float> Channel(const std::vector<float>& block, int c, int channels = 2)
    {
        std::vector<float> out;
        for (size_t i = static_cast<size_t>(c); i < block.size(); i += static_cast<size_t>(channels)) out.push_back(block[i]);
        return out;
    }

    void AdvanceClock(int64_t micros) { g_TestAudioClock += micros; }
    void Tick() { Audio_Tick(); }

    // Takes every posted Audio Playback Ended event (other events are dropped), destroying maps.
    std::vector<PlaybackEnded> TakeEndedEvents()
    {
        std::vector<PlaybackEnded> out;
        for (const AsyncEvent& e : Async_TakeEvents()) {
            if (e.subtype == 80)
                out.push_back({Test_MapReal(e.map, "sound_id"), Test_MapReal(e.map, "asset_id"), Test_MapReal(e.map, "was_stopped")});
            DsMap_Destroy(e.map);
        }
        return out;
    }

    // The AL source of voice i.
    static uint32_t SourceOf(int32_t voiceIndex) { return g_Audio.sourceNames.at(static_cast<size_t>(voiceIndex)); }
    static int32_t SourceState(uint32_t source)
    {
        int32_t state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    ManualAudioOutput* output_ = nullptr;
    std::vector<uint8_t> image_;
    std::unique_ptr<GameFileImage> file_;
};

// The audio set-up with the audio built-ins registered, for tests that drive it from script calls.
class AudioBuiltinTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        Code_Function_Clear();
        Audio_RegisterBuiltins();
        Tick();
    }
    void TearDown() override
    {
        Code_Function_Clear();
        AudioTest::TearDown();
    }
    // A built-in's result as a number (reals, bools and 32-bit integers), else NaN.
    static double Call(const char* name, const std::vector<double>& args = {})
    {
        RValue r = Test_CallBuiltin(name, nullptr, args);
        const uint32_t kind = RValue_GetKind(&r);
        const double v = kind == KIND_REAL || kind == KIND_BOOL ? r.real : kind == KIND_INT32 ? r.i32 : NAN;
        RValue_Free(&r);
        return v;
    }
};

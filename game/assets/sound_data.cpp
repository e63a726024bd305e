// Effect tones, silence and the music tracks' Ogg Vorbis images.
#include "game/assets/sound_data.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>

#include "gamedata/sond.h"

// Synthesizes sound from pitch and length and turns it into byte images: effects become WAVE
// images directly, music goes through the external oggenc program. EncodeMusic renders each track
// first, because the cache name is a hash of the rendered samples, then looks in process memory,
// then in the cache folder. What is still missing is written to a temporary folder, encoded by
// parallel child processes and read back into both caches. Names, waves and results share the
// index of the track list throughout.
extern char** environ;

namespace game::assets {

namespace {

constexpr int32_t kEffectRate = 11025;
constexpr int32_t kMusicRate = 8000;
constexpr double kPi = 3.14159265358979323846;

// A melody: a note every quarter of a second on a pentatonic walk above the track's pitch, each
// fading to 40 % over its length.
std::vector<int16_t> MusicSamples(const SoundDef& s)
{
    static constexpr int kSteps[] = {0, 3, 5, 7, 10, 7, 5, 3, 0, 5, 7, 12, 10, 7, 3, 5};
    const int32_t frames = static_cast<int32_t>(std::lround(s.seconds * kMusicRate));
    constexpr int32_t kNoteFrames = kMusicRate / 4;
    std::vector<int16_t> out(static_cast<size_t>(frames));
    double phase = 0;
    for (int32_t start = 0, note = 0; start < frames; start += kNoteFrames, ++note) {
        // The phase runs on across notes, so a change of pitch makes no jump in the wave's phase.
        // Track 4 has pitch 150 and starts at kSteps[4] = 10 semitones, about 267 Hz; its 17.03
        // seconds give 136240 frames, that is 68 full notes and a last one cut to 240 frames.
        const double step = 2 * kPi * s.pitch * std::pow(2.0, kSteps[(note + s.index) % 16] / 12.0) / kMusicRate;
        const int32_t end = std::min(frames, start + kNoteFrames);
        for (int32_t i = start; i < end; ++i, phase += step)
            out[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * (1.0 - 0.6 * (i - start) / kNoteFrames) * std::sin(phase));
    }
    return out;
}

struct Cache {
    // Guards tracks; EncodeMusic holds it from lookup to return, so a second caller waits and then
    // finds the first one's encodings.
    std::mutex lock;
    std::map<std::string, std::vector<uint8_t>> tracks;  // by CacheName
};
Cache& MusicCache()
{
    static Cache cache;
    return cache;
}

// The name under which a track's encoding is kept: its index and a hash (FNV-1a) of its WAVE
// image and of the encoder's arguments, so that a changed track or setting is encoded anew.
std::string CacheName(int32_t index, const std::vector<uint8_t>& wave)
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (uint8_t b : wave) mix(b);
    // This text is not linked to the argument vector in EncodeMusic: change both together, or
    // encodings made with the old settings are still found under the same name.
    for (char c : std::string_view("oggenc -q -1 -s")) mix(static_cast<uint8_t>(c));
    char name[48];
    std::snprintf(name, sizeof name, "music%02d-%016llx.ogg", static_cast<int>(index), static_cast<unsigned long long>(h));
    return name;
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as a failed read, so an empty cache entry is encoded again and an empty
    // encoder output is reported.
    return !out.empty();
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A private folder for the encoder's files, removed by the destructor.
class WorkFolder {
public:
    WorkFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvandel-music-XXXXXX";
        // mkdtemp replaces the X's in place, hence the writable string. On failure path_ stays
        // empty, which is how the caller notices and why the destructor checks it.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

std::vector<uint8_t> EffectWave(const SoundDef& s)
{
    const int32_t frames = static_cast<int32_t>(std::lround(s.seconds * kEffectRate));
    const bool looped = s.index == 30 || s.index == 38;  // played with play_sound_loop
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double left = static_cast<double>(frames - i) / frames;
        // With 11025 frames the gain stays 1 up to frame 8820, where a fifth is left, then falls
        // linearly to 5/11025 at the last frame. A looped effect keeps full gain, as a fade would
        // be heard at every repeat; effect 30 (400 Hz, 4410 frames) ends after exactly 160 cycles.
        const double gain = looped ? 1.0 : std::min(1.0, left * 5.0);
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(8000.0 * gain * std::sin(2 * kPi * s.pitch * i / kEffectRate)));
    }
    return gamedata::WaveImage(samples, 1, kEffectRate);
}

std::vector<uint8_t> SilentWave() { return gamedata::WaveImage(gamedata::SilenceSamples(kEffectRate / 10), 1, kEffectRate); }

bool EncodeMusic(std::span<const SoundDef* const> tracks, const std::string& cacheFolder, std::vector<std::vector<uint8_t>>& out,
                 std::string* error)
{
    Cache& cache = MusicCache();
    std::lock_guard<std::mutex> hold(cache.lock);
    out.assign(tracks.size(), {});
    std::vector<std::vector<uint8_t>> waves(tracks.size());
    std::vector<std::string> names(tracks.size());
    std::vector<size_t> missing;
    for (size_t i = 0; i < tracks.size(); ++i) {
        waves[i] = gamedata::WaveImage(MusicSamples(*tracks[i]), 1, kMusicRate);
        names[i] = CacheName(tracks[i]->index, waves[i]);
        if (auto it = cache.tracks.find(names[i]); it != cache.tracks.end()) {
            out[i] = it->second;
        } else if (!cacheFolder.empty() && ReadFile(std::filesystem::path(cacheFolder) / names[i], out[i])) {
            cache.tracks[names[i]] = out[i];
        } else {
            missing.push_back(i);
        }
    }
    // With everything cached, no process is started and the folder is left as it is.
    if (missing.empty()) return true;
    // Encodings of tracks that have changed since are dropped from the folder.
    if (!cacheFolder.empty()) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(cacheFolder, ignored)) {
            const std::string file = entry.path().filename().string();
            // The comparison covers the tracks of this call, found or missing, so the kept
            // encoding of a track that is not passed is removed too. Files without the prefix
            // stay.
            if (file.rfind("music", 0) == 0 && std::find(names.begin(), names.end(), file) == names.end())
                std::filesystem::remove(entry.path(), ignored);
        }
    }

    // Must outlive the encoders: it is removed on return, after the collecting loop has waited for
    // them.
    WorkFolder folder;
    if (folder.Path().empty()) {
        *error = std::string("cannot make a folder for the music encoder: ") + std::strerror(errno);
        return false;
    }
    // Start one encoder per track, then collect them all.
    std::vector<pid_t> running(missing.size(), -1);
    bool ok = true;
    // A failure ends the starting but does not return, since encoders already running still have
    // to be collected.
    for (size_t k = 0; k < missing.size() && ok; ++k) {
        const std::string stem = (folder.Path() / ("track" + std::to_string(k))).string();
        if (!WriteFile(stem + ".wav", waves[missing[k]])) {
            *error = "cannot write " + stem + ".wav";
            ok = false;
            break;
        }
        std::string wav = stem + ".wav", ogg = stem + ".ogg";
        // A fixed stream serial number (the track's index) makes the encoding the same on every run.
        std::string a0 = "oggenc", a1 = "-Q", a2 = "-q", a3 = "-1", a4 = "-s", a5 = std::to_string(tracks[missing[k]]->index + 1),
                    a6 = "-o";
        // The -1 is the value of -q. The serial number is the index plus one, so track 4 gets 5.
        // The strings are named variables because argv needs writable pointers that stay valid
        // during the call.
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), ogg.data(), wav.data(), nullptr};
        const int rc = posix_spawnp(&running[k], "oggenc", nullptr, nullptr, argv, environ);
        // posix_spawnp returns the error number itself, so the message is made from rc and not
        // from errno.
        if (rc != 0) {
            *error = std::string("cannot start oggenc (vorbis-tools): ") + std::strerror(rc);
            running[k] = -1;
            ok = false;
        }
    }
    for (size_t k = 0; k < missing.size(); ++k) {
        // Skips tracks whose encoder was not started; waitpid with -1 would wait for any child of
        // the process.
        if (running[k] <= 0) continue;
        int status = 0;
        while (waitpid(running[k], &status, 0) < 0 && errno == EINTR) {}
        const size_t i = missing[k];
        const std::string track = std::to_string(tracks[i]->index);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // The first error message is kept; later failures are still collected but do not
            // overwrite it.
            if (ok) *error = "oggenc failed on music track " + track;
            ok = false;
            continue;
        }
        if (!ReadFile(folder.Path() / ("track" + std::to_string(k) + ".ogg"), out[i])) {
            if (ok) *error = "oggenc wrote nothing for music track " + track;
            ok = false;
            continue;
        }
        // Stored even if another track failed, so a repeated call in this process does not encode
        // this one again.
        cache.tracks[names[i]] = out[i];
        // Kept for the next run: written aside and renamed, so a reader never sees half a file.
        // A folder that cannot be written only costs the next run the encoding.
        if (!cacheFolder.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(cacheFolder, ignored);
            const std::filesystem::path kept = std::filesystem::path(cacheFolder) / names[i];
            const std::filesystem::path aside = kept.string() + ".part" + std::to_string(getpid());
            if (WriteFile(aside, out[i])) std::filesystem::rename(aside, kept, ignored);
            // After a successful rename there is nothing left to remove; after a failed write or
            // rename this clears the partial file.
            std::filesystem::remove(aside, ignored);
        }
    }
    return ok;
}

}  // namespace game::assets

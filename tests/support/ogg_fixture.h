#pragma once
// Ogg Vorbis test sounds: a tone over a little noise written as a WAVE file and encoded with
// oggenc (vorbis-tools, installed by tools/setup.sh), and the file decoded by vorbisfile directly
// as the reference. The files live in a temporary folder removed when the test program ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

struct OggFile {
    std::vector<uint8_t> bytes;
    std::string path;
};

inline std::filesystem::path OggFixture_Dir()
{
    return std::filesystem::temp_directory_path() / ("orv_ogg_" + std::to_string(getpid()));
}

namespace ogg_fixture_detail {
inline void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
inline void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

class Cleanup : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(OggFixture_Dir()); }
};
[[maybe_unused]] inline ::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);
}  // namespace ogg_fixture_detail

// `frames` frames of the tone at `rate`, encoded as <name>.ogg in the fixture's folder.
inline OggFile OggFixture_Encode(int channels, int frames, int rate, const std::string& name = "")
{
    using namespace ogg_fixture_detail;
    const std::filesystem::path dir = OggFixture_Dir();
    std::filesystem::create_directories(dir);
    const std::string stem =
        (dir / (name.empty() ? "tone" + std::to_string(channels) + "_" + std::to_string(frames) + "_" + std::to_string(rate) : name)).string();
    std::string wav = "RIFF";
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    Put32(wav, 36 + dataBytes);
    wav += "WAVEfmt ";
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, static_cast<uint16_t>(channels));
    Put32(wav, static_cast<uint32_t>(rate));
    Put32(wav, static_cast<uint32_t>(rate * channels * 2));
    Put16(wav, static_cast<uint16_t>(channels * 2));
    Put16(wav, 16);
    wav += "data";
    Put32(wav, dataBytes);
    uint32_t noise = 12345;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = std::sin(i * (440.0 + 110.0 * c) * 2 * M_PI / rate) * 12000;
            Put16(wav, static_cast<uint16_t>(static_cast<int16_t>(tone + static_cast<int>(noise >> 22) - 512)));
        }
    }
    std::ofstream(stem + ".wav", std::ios::binary) << wav;
    const std::string command = "oggenc -Q -o '" + stem + ".ogg' '" + stem + ".wav'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "oggenc failed (tools/setup.sh installs vorbis-tools)";
        return {};
    }
    std::ifstream in(stem + ".ogg", std::ios::binary);
    return {{std::istreambuf_iterator<char>(in), {}}, stem + ".ogg"};
}

// The file decoded by vorbisfile directly: 16-bit interleaved samples.
inline std::vector<uint8_t> OggFixture_Reference(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    OggVorbis_File vf;
    if (!f || ov_open(f, &vf, nullptr, 0) != 0) {
        ADD_FAILURE() << "vorbisfile cannot open " << path;
        if (f) std::fclose(f);
        return {};
    }
    std::vector<uint8_t> out;
    char block[4096];
    int section = 0;
    for (long c; (c = ov_read(&vf, block, sizeof block, &section)) > 0;) out.insert(out.end(), block, block + c);
    ov_clear(&vf);
    return out;
}

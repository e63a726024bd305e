// libFuzzer target: the TrueType loader over arbitrary bytes: the face is opened, sized and walked
// into a glyph table; a font that loads then has glyphs looked up (rendered into its glyph cache,
// also as distance fields) and a text measured. An input whose last byte is odd is read as a font
// file is, through the file stream and its blocks; the rest from memory. Seeds: the DejaVu fonts
// the set-up installs and their first kilobytes, put into the first corpus folder when it is empty.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "corpus_seeds.h"

#include "core/console.h"
#include "core/report_hook.h"
#include "data/file_paths.h"
#include "gfx/font.h"
#include "platform/files/files.h"

namespace {

void Quiet(const char*) {}

class NullConsole : public tagIConsole {
public:
    bool IsReady() override { return true; }
    void OutputV(const char*, va_list) override {}
};
NullConsole g_quiet;
std::string g_filePath;  // where an input read as a file is written

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const char* name : {"DejaVuSans", "DejaVuSansMono", "DejaVuSerif"}) {
        std::string bytes;
        if (!Font_ReadFile(name, &bytes)) continue;
        seeds.emplace_back(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        seeds.emplace_back(std::string(name) + "_head",
                           std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 4096)));
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Report_SetHook(Quiet);
    ReleaseConsole = OutputConsole = &g_quiet;
    Font_SetCachePageSize(128);
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    g_filePath = "/tmp/orv_truetype_fuzz_" + std::to_string(getpid()) + ".ttf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (4u << 20)) return 0;
    CFontMV font;
    font.name = "fuzz";
    font.size = 10;
    font.antialias = 3;
    if (size > 0 && (data[size - 1] & 1)) {
        std::FILE* f = std::fopen(g_filePath.c_str(), "wb");
        if (!f) return 0;
        const bool written = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !written) return 0;
        FileReader file;
        if (!file.Open(g_filePath)) return 0;
        font.LoadTrueTypeFile(std::move(file));
    } else {
        font.LoadTrueTypeBytes(std::string(reinterpret_cast<const char*>(data), size));
    }
    if (!font.valid) return 0;
    const uint32_t text[] = {'H', 'e', 'l', 'l', 'o', 0x25AF, 0x4E2D, 0};
    font.TextWidth(text, 1);
    font.SetSDF(true);
    for (int32_t code : {int32_t{'A'}, int32_t{'g'}, int32_t{0x1F600}}) font.GetGlyph(code);
    return 0;
}

// FreeType fonts: starting FreeType, finding and reading font files, building the glyph table of a
// TrueType or OpenType file, and the distance-field drawing state.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/console.h"
#include "data/file_paths.h"
#include "gfx/font.h"
#include "gfx/font_internal.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/vertex_builder.h"
#include "platform/os/os.h"

namespace {

// 26.6 fixed point rounded up to whole pixels.
int32_t Up(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

std::vector<std::string> StandardFolders()
{
    std::vector<std::string> out;
    const char* home = std::getenv("HOME");
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) out.push_back(std::string(xdg) + "/fonts");
    if (home && *home) {
        out.push_back(std::string(home) + "/.local/share/fonts");
        out.push_back(std::string(home) + "/.fonts");
    }
    out.push_back("/usr/local/share/fonts");
    out.push_back("/usr/share/fonts");
    return out;
}

bool IsRegularFile(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// A name that stays inside whatever folder it is joined to: relative, no ".." part.
bool StaysInside(const std::string& name)
{
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// The font file `rawName` (or with ".ttf" added) in one of the folders; with `below`, also in their
// sub-folders (a bare file name only). Each place looked at is added to `tried` when given.
bool FindFontIn(const std::vector<std::string>& folders, const char* rawName, bool below, std::filesystem::path* found,
                std::vector<std::string>* tried)
{
    std::string name = rawName ? rawName : "";
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!StaysInside(name)) return false;
    const std::string withTtf = name + ".ttf";
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        for (const std::string& n : {name, withTtf}) {
            const std::filesystem::path p = std::filesystem::path(folder) / n;
            if (tried) tried->push_back(p.string());
            if (IsRegularFile(p)) {
                *found = p;
                return true;
            }
        }
    }
    if (!below || name.find('/') != std::string::npos) return false;
    // Font folders on Linux hold their files in sub-folders: look for the file name below them.
    for (const std::string& folder : folders) {
        if (tried) tried->push_back(folder + "/.../" + name + " (and .ttf)");
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it.depth() > 6) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string file = it->path().filename().string();
            if ((file == name || file == withTtf) && IsRegularFile(it->path())) {
                *found = it->path();
                return true;
            }
        }
    }
    return false;
}

bool FindSystemFont(const char* name, std::filesystem::path* found, std::vector<std::string>* tried)
{
    return FindFontIn(g_Fonts.systemFolders.empty() ? StandardFolders() : g_Fonts.systemFolders, name, true, found, tried);
}

}  // namespace

void Font_Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputConsole->OutputV(format, args);
    va_end(args);
}

void FontFreeType_Start()
{
    if (g_Fonts.library) return;
    FT_Library lib = nullptr;
    if (const FT_Error e = FT_Init_FreeType(&lib)) {
        Font_Print("Error while initialising FreeType %d\n", e);
        return;
    }
    g_Fonts.library = lib;
    FT_Int spread = 0;
    if (const FT_Error e = FT_Property_Get(lib, "bsdf", "spread", &spread))
        Font_Print("Couldn't get SDF spread value from FreeType %d\n", e);
    else g_Fonts.currentSpread = spread;
}

void FontFreeType_ReleaseFace(GlyphCache& cache)
{
    if (cache.face) FT_Done_Face(cache.face);
    cache.face = nullptr;
}

std::string Font_FindFile(const char* name, std::vector<std::string>* tried)
{
    if (!name || !*name) return {};
    if (const std::string save = LoadSave_GetSavePath(name); !save.empty()) {
        if (tried) tried->push_back(save);
        if (LoadSave_FileExists(save)) return save;
    }
    if (const std::string bundle = LoadSave_GetBundlePath(name); !bundle.empty()) {
        if (tried) tried->push_back(bundle);
        if (LoadSave_FileExists(bundle)) return bundle;
    }
    std::filesystem::path path;
    // The fonts the build puts beside the program serve a game whose data file lies elsewhere.
    if (FindFontIn({OS_GetExecutableFolder()}, name, false, &path, tried)) return path.string();
    if (FindSystemFont(name, &path, tried)) return path.string();
    return {};
}

void Font_ReportMissingFile(const char* name, const std::vector<std::string>& tried)
{
    Font_Print("FreeType :: unable to find font file %s\n", name ? name : "");
    for (const std::string& place : tried) Font_Print("FreeType :: not found at %s\n", place.c_str());
    const std::string& bundle = LoadSave_BundleRoot();
    Font_Print("FreeType :: a game's font files belong beside its data file (in %s) or beside the program (in %s)\n",
               bundle.empty() ? "the game's folder" : bundle.c_str(), OS_GetExecutableFolder().c_str());
}

bool Font_ReadFile(const char* name, std::string* bytes)
{
    bytes->clear();
    const std::string path = Font_FindFile(name);
    return !path.empty() && LoadSave_ReadWholeFile(path, bytes);
}

void Font_SetSystemFolders(std::vector<std::string> folders) { g_Fonts.systemFolders = std::move(folders); }

// The face's file as FreeType reads it. FreeType reads a glyph in a few small pieces (its outline, its
// horizontal and vertical metrics, each a few bytes apart from the last piece read in its table):
// a piece read is served from one of a few blocks of the file read before when one holds it, else
// the least recently used block is read anew from the piece on, so that a glyph costs about one
// read of the file per table. Only the tables FreeType keeps (the character map, the glyph
// locations) and the blocks stay in memory.
struct FontFileStream {
    static constexpr size_t kBlockBytes = 4096;
    static constexpr int32_t kBlocks = 8;
    struct Block {
        uint64_t at = 0;
        size_t size = 0;    // the bytes it holds: fewer at the end of the file
        uint64_t used = 0;  // the read that last used it; 0: never
        uint8_t bytes[kBlockBytes];
    };
    FileReader file;
    FT_StreamRec stream{};
    uint64_t reads = 0;
    Block blocks[kBlocks];
};

void FontFileStreamDelete::operator()(FontFileStream* stream) const { delete stream; }

namespace {

// FreeType's read call: `count` bytes at `offset` into `out`, the number read; a count of 0 is a
// seek, which fails (nonzero) past the end.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* out, unsigned long count)
{
    auto& s = *static_cast<FontFileStream*>(stream->descriptor.pointer);
    if (count == 0) return offset > stream->size ? 1 : 0;
    ++s.reads;
    FontFileStream::Block* oldest = &s.blocks[0];
    for (FontFileStream::Block& b : s.blocks) {
        if (offset >= b.at && offset - b.at + count <= b.size) {
            b.used = s.reads;
            std::memcpy(out, b.bytes + (offset - b.at), count);
            return count;
        }
        if (b.used < oldest->used) oldest = &b;
    }
    if (count >= FontFileStream::kBlockBytes) return s.file.ReadAt(offset, out, count);
    oldest->at = offset;
    oldest->size = s.file.ReadAt(offset, oldest->bytes, FontFileStream::kBlockBytes);
    oldest->used = s.reads;
    const size_t n = std::min<size_t>(count, oldest->size);
    std::memcpy(out, oldest->bytes, n);
    return n;
}

}  // namespace

void CFontMV::LoadTrueTypeBytes(std::string bytes)
{
    fontFile = std::move(bytes);
    FT_Open_Args source{};
    source.flags = FT_OPEN_MEMORY;
    source.memory_base = reinterpret_cast<const FT_Byte*>(fontFile.data());
    source.memory_size = static_cast<FT_Long>(fontFile.size());
    OpenFace(source);
}

void CFontMV::LoadTrueTypeFile(FileReader file)
{
    fontStream.reset(new FontFileStream);
    FontFileStream& s = *fontStream;
    s.file = std::move(file);
    s.stream.size = static_cast<unsigned long>(s.file.size());
    s.stream.descriptor.pointer = &s;
    s.stream.read = ReadFontFile;
    FT_Open_Args source{};
    source.flags = FT_OPEN_STREAM;
    source.stream = &s.stream;
    OpenFace(source);
}

void CFontMV::OpenFace(const FT_Open_Args& source)
{
    FontFreeType_Start();
    FT_Face face = nullptr;
    FT_Error e = g_Fonts.library ? FT_Open_Face(g_Fonts.library, &source, 0, &face) : FT_Err_Invalid_Library_Handle;
    if (e) {
        Font_Print("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, name.c_str());
        valid = false;
        return;
    }
    cache.face = face;
    if ((e = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64.0f), 96, 96))) {
        Font_Print("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
        valid = false;
        return;
    }
    if ((e = FT_Select_Charmap(face, FT_ENCODING_UNICODE))) {
        Font_Print("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
        valid = false;
        return;
    }
    // A record for every code of the map below 0x10000, in ascending order. A record's metrics and
    // kerning are read from the face when the glyph is first looked up (LoadGlyphMetrics): a large
    // face costs its map walk here, not a glyph load for every character it holds.
    std::vector<uint16_t> codes;
    int32_t walked = 0;
    FT_UInt gi = 0;
    kernCodes.clear();
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
        ++walked;
        if (c >= 0x10000) continue;
        codes.push_back(static_cast<uint16_t>(c));
        if (static_cast<int32_t>(c) >= first && static_cast<int32_t>(c) <= last) kernCodes.push_back({static_cast<uint16_t>(c), gi});
    }
    sizeAscender = static_cast<int32_t>(face->size->metrics.ascender);
    if (!FT_HAS_KERNING(face)) kernCodes.clear();

    // One block holds the records: entry 0, the space (advance only, read now), then the codes.
    ownedGlyphs.push_back(std::make_unique<int16_t[]>(8 * (codes.size() + 1)));
    FontGlyph* records = reinterpret_cast<FontGlyph*>(ownedGlyphs.back().get());
    glyphs.reserve(codes.size() + 1);
    records[0].code = 32;
    if (!FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT)) records[0].shift = Clamp16(Up(face->glyph->advance.x));
    glyphs.push_back(&records[0]);
    for (size_t i = 0; i < codes.size(); ++i) {
        FontGlyph* g = &records[i + 1];
        g->code = codes[i];
        g->x = g->y = -1;
        glyphs.push_back(g);
    }
    // The codes come in ascending order: the space moves behind the codes below it (and in front of
    // a code 32 of the map, which lookups then never reach).
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->code < b->code; });
    metricsPending.assign(glyphs.size(), 1);
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] == &records[0]) metricsPending[i] = 0;
    outlineLoaded_ = -1;
    ForgetLookups();
    MetricsChanged();
    lineHeight = Up(face->size->metrics.height);
    SetupCache(walked, Up(face->size->metrics.max_advance));
}

void CFontMV::LoadGlyphMetrics(int32_t index)
{
    metricsPending[static_cast<size_t>(index)] = 0;
    FontGlyph* g = glyphs[static_cast<size_t>(index)];
    FT_Face face = cache.face;
    if (!face) return;
    // Kerning: the amount before this glyph after each code of first..last, for a glyph in that range.
    std::vector<int16_t> pairs;
    if (!kernCodes.empty() && static_cast<int32_t>(g->code) >= first && static_cast<int32_t>(g->code) <= last) {
        const FT_UInt self = FT_Get_Char_Index(face, g->code);
        for (const KernCode& p : kernCodes) {
            FT_Vector k{};
            if (!FT_Get_Kerning(face, p.index, self, FT_KERNING_DEFAULT, &k) && k.x != 0) {
                pairs.push_back(static_cast<int16_t>(p.code));
                pairs.push_back(Clamp16(Up(k.x)));
            }
        }
    }
    if (!pairs.empty()) {
        // A record with pairs behind it takes a block of its own in the table's place.
        ownedGlyphs.push_back(std::make_unique<int16_t[]>(8 + pairs.size()));
        auto* withPairs = reinterpret_cast<FontGlyph*>(ownedGlyphs.back().get());
        *withPairs = *g;
        withPairs->kerningCount = static_cast<int16_t>(pairs.size() / 2);
        std::copy(pairs.begin(), pairs.end(), reinterpret_cast<int16_t*>(withPairs + 1));
        glyphs[static_cast<size_t>(index)] = g = withPairs;
    }
    outlineLoaded_ = -1;
    if (!FT_Load_Glyph(face, FT_Get_Char_Index(face, g->code), FT_LOAD_DEFAULT)) {
        outlineLoaded_ = index;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        g->width = Clamp16(Up(m.width));
        g->height = Clamp16(Up(face->size->metrics.ascender + m.height - m.horiBearingY));
        g->shift = Clamp16(Up(face->glyph->advance.x));
        g->offset = Clamp16(Up(m.horiBearingX));
    }
}

void CFontMV::LoadAllGlyphMetrics()
{
    for (size_t i = 0; i < metricsPending.size(); ++i)
        if (metricsPending[i]) LoadGlyphMetrics(static_cast<int32_t>(i));
}

// ---- distance-field drawing ------------------------------------------------------------------------

void Font_ReportMissingSdfShader(const CFontMV& font)
{
    if (g_Fonts.sdfShader >= 0) return;
    Font_Print("Font %s is drawn as a distance field, but the game has no distance-field shader (__qz_sdf_shader): its glyphs show "
               "as blurred fields\n",
               font.name.empty() ? "unknown" : font.name.c_str());
}

void Font_FindSdfShader()
{
    g_Fonts.sdfShader = Shader_FindByName("__qz_sdf_shader");
    for (const std::unique_ptr<CFontMV>& font : g_Fonts.fonts) {
        if (font && font->sdfEnabled) Font_ReportMissingSdfShader(*font);
    }
}

void Font_SDFBegin(CFontMV* font)
{
    if (font->IsFreeType() && font->sdfSpread != g_Fonts.currentSpread && g_Fonts.library) {
        FT_Int spread = font->sdfSpread;
        if (FT_Property_Set(g_Fonts.library, "bsdf", "spread", &spread))
            Font_Print("Could not set spread value of %d for SDF rendering of font %s\n", font->sdfSpread,
                       font->name.empty() ? "unknown" : font->name.c_str());
        else g_Fonts.currentSpread = font->sdfSpread;
    }
    if (Shader_GetCurrent() < 0 && g_Fonts.sdfShader >= 0 && !g_Fonts.sdfActive) {
        Shader_SetCurrent(g_Fonts.sdfShader);
        Shader_Commit();
        const int32_t stage = std::max(Shader_BaseTextureStage(), 0);
        g_Fonts.savedSampler[0] = RenderStateManager::GetSamplerState(stage, SS_MAG_FILTER);
        g_Fonts.savedSampler[1] = RenderStateManager::GetSamplerState(stage, SS_MIN_FILTER);
        RenderStateManager::SetSamplerState(stage, SS_MAG_FILTER, 1);
        RenderStateManager::SetSamplerState(stage, SS_MIN_FILTER, 1);
        g_Fonts.sdfActive = true;
    }
}

void Font_SDFEnd()
{
    if (!g_Fonts.sdfActive) return;
    const int32_t stage = std::max(Shader_BaseTextureStage(), 0);
    Shader_SetCurrent(-1);
    Shader_Commit();
    RenderStateManager::SetSamplerState(stage, SS_MAG_FILTER, g_Fonts.savedSampler[0]);
    RenderStateManager::SetSamplerState(stage, SS_MIN_FILTER, g_Fonts.savedSampler[1]);
    g_Fonts.sdfActive = false;
}

int64_t Font_FrameNumber() { return g_Fonts.frameOverride >= 0 ? g_Fonts.frameOverride : VertexBuilder_GetCounters().frame; }

// The skeleton runtime's text atlas: pages and regions read from lines of words.
#include <cstdlib>
#include <sstream>

#include "fx/skeleton_runtime.h"

namespace {

// Accepts a word only if all of it is a decimal number within a million either way; out is written
// on success alone.
bool ParseInt(const std::string& word, int32_t& out)
{
    // The empty word has to go here: strtol would leave end at the terminator and the word would
    // pass as 0.
    if (word.empty() || word.size() > 10) return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < -1000000 || v > 1000000) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::unique_ptr<SkAtlas> SkAtlas::Create(const char* text, size_t length, const std::string& folder, const SkPageHooks& hooks,
                                         void* owner, std::string* error)
{
    auto atlas = std::unique_ptr<SkAtlas>(new SkAtlas());
    atlas->owner = owner;
    // A failure return destroys the half-read atlas before the caller's hooks are copied in, so
    // they are not asked to dispose a page they never created.
    auto fail = [&](const std::string& why, int line) {
        if (error) *error = "atlas line " + std::to_string(line) + ": " + why;
        return nullptr;
    };
    std::istringstream in(std::string(text ? text : "", text ? length : 0));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so an error names the line as an
        // editor shows it.
        ++number;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "page") {
            auto page = std::make_unique<SkAtlasPage>();
            if (w.size() != 4 || !ParseInt(w[2], page->width) || !ParseInt(w[3], page->height) || page->width <= 0 || page->height <= 0)
                return fail("bad page", number);
            page->name = w[1];
            atlas->pages.push_back(std::move(page));
        } else if (w[0] == "region") {
            if (atlas->pages.empty()) return fail("region before any page", number);
            auto region = std::make_unique<SkAtlasRegion>();
            region->name = w.size() > 1 ? w[1] : "";
            // A region belongs to the page line last read above it, so the order of lines in the
            // text matters.
            region->page = atlas->pages.back().get();
            bool ok = (w.size() == 6 || w.size() == 10) && ParseInt(w[2], region->x) && ParseInt(w[3], region->y) &&
                      ParseInt(w[4], region->width) && ParseInt(w[5], region->height) && region->width > 0 && region->height > 0;
            // The six-word form has no original size or offset, so the original size is the
            // region's own; the ten-word form overwrites it below.
            region->originalWidth = region->width, region->originalHeight = region->height;
            if (ok && w.size() == 10)
                ok = ParseInt(w[6], region->originalWidth) && ParseInt(w[7], region->originalHeight) && ParseInt(w[8], region->offsetX) &&
                     ParseInt(w[9], region->offsetY) && region->originalWidth > 0 && region->originalHeight > 0;
            if (!ok) return fail("bad region", number);
            atlas->regions.push_back(std::move(region));
        } else {
            return fail("unknown line \"" + w[0] + "\"", number);
        }
    }
    if (atlas->pages.empty()) return fail("no page", number);
    // Only a whole atlas reaches the runner: the hooks see every page once and dispose each later.
    atlas->hooks = hooks;
    for (auto& page : atlas->pages)
        if (hooks.create) hooks.create(*atlas, *page, folder + page->name);
    // Runs after the create hooks, so the division uses the page sizes as they stand once those
    // have returned.
    atlas->UpdateRegionCoordinates();
    return atlas;
}

SkAtlas::~SkAtlas()
{
    for (auto& page : pages)
        if (hooks.dispose) hooks.dispose(*page);
}

void SkAtlas::UpdateRegionCoordinates()
{
    for (auto& r : regions) {
        const float w = static_cast<float>(r->page->width > 0 ? r->page->width : 1);
        const float h = static_cast<float>(r->page->height > 0 ? r->page->height : 1);
        // A region at x 64, 32 wide, on a page 256 wide gets u = 0.25 and u2 = 0.375.
        r->u = r->x / w, r->v = r->y / h;
        r->u2 = (r->x + r->width) / w, r->v2 = (r->y + r->height) / h;
    }
}

// Names are not checked for repeats while reading, so the first region in text order wins. The
// pointer lives as long as the atlas; null means no match.
const SkAtlasRegion* SkAtlas::FindRegion(const std::string& name) const
{
    for (const auto& r : regions)
        if (r->name == name) return r.get();
    return nullptr;
}

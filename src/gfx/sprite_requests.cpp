// Image requests of sprite_add_ext: the file is read at once, decoded on a job worker, and the
// sprite filled on the main thread, which posts the Image Loaded event with the outcome. A ".json"
// file is a skeletal load run by the world through the skeleton hooks.
#include <strings.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "data/async_events.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "gfx/image_decode.h"
#include "gfx/sprite.h"

namespace {

enum RequestState : int32_t { kDecoding = 4, kDecoded = 6, kMissing = 12, kReadFailed = 13, kDecodeFailed = 14, kIncomplete = 15 };

// The Image Loaded status of a request's final state.
int32_t StatusOf(int32_t state)
{
    switch (state) {
        case kMissing: return -3;
        case kReadFailed: return -4;
        case kDecodeFailed: return -5;
        case kIncomplete: return -6;
        default: return 0;
    }
}

struct ImageRequest {
    int32_t id = 0;
    std::string filename;
    int32_t sprite = -1, frames = 1, ox = 0, oy = 0;
    std::string bytes;  // read from the file; stays alive while a decode job reads it
    PixelBlock pixels;  // set by the decode job under the lock
    void* skeleton = nullptr;  // a skeletal load (the skeleton hooks) in place of an image
    std::atomic<int32_t> state{kDecoding};
    ~ImageRequest()
    {
        if (skeleton && Sprite_SkeletonHooks().freeLoad) Sprite_SkeletonHooks().freeLoad(skeleton);
    }
    // Whether the request has ended (skeletal loads advance here, on the main thread).
    bool Ended()
    {
        if (skeleton) state.store(Sprite_SkeletonHooks().loadState(skeleton), std::memory_order_release);
        const int32_t s = state.load(std::memory_order_acquire);
        return s == kDecoded || s >= kMissing;
    }
};

bool IsSkeletonFile(const char* name)
{
    const size_t n = std::strlen(name);
    return n > 4 && strcasecmp(name + n - 5, ".json") == 0;
}

struct ImageRequestState {
    std::mutex lock;
    std::vector<std::unique_ptr<ImageRequest>> requests;
    int32_t nextId = 1;
};
ImageRequestState g_ImageRequests;

void PostImageLoaded(const std::string& filename, int32_t sprite, int32_t status)
{
    const int32_t map = DsMap_CreateWithEntries({{"filename", 0, filename.c_str()},
                                                 {"id", static_cast<double>(sprite)},
                                                 {"http_status", 0},
                                                 {"status", static_cast<double>(status)}});
    Async_PostEvent(map, ASYNC_IMAGE_LOADED);
}

// The decode job's completion, on the worker.
void OnDecoded(PixelBlock pixels, uint64_t user)
{
    std::lock_guard<std::mutex> guard(g_ImageRequests.lock);
    for (auto& r : g_ImageRequests.requests) {
        if (r->id != static_cast<int32_t>(user)) continue;
        const bool ok = static_cast<bool>(pixels);
        r->pixels = std::move(pixels);
        r->state.store(ok ? kDecoded : kDecodeFailed, std::memory_order_release);
        return;
    }
}

bool ReadFile(const char* name, std::string* bytes)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, bytes);
    if (File_ExistsInGameFolder(name)) return LoadSave_ReadBundleFile(name, bytes);
    return false;
}

}  // namespace

int32_t Sprite_AddExt(const char* name, int32_t frames, int32_t ox, int32_t oy, bool)
{
    if (!name) return -1;
    std::string bytes;
    const bool url = std::string_view(name).starts_with("http://") || std::string_view(name).starts_with("https://");
    const bool skeletal = !url && IsSkeletonFile(name) && Sprite_SkeletonHooks().startLoad;
    const bool found = skeletal ? !LoadSave_FindReadPath(name).empty() : !url && ReadFile(name, &bytes);
    if (!found) {
        // No HTTP fetches in this runner: an address cannot start (-4); a file that is not there is
        // missing (-3).
        PostImageLoaded(name, -1, url ? -4 : -3);
        return -1;
    }
    const int32_t index = Sprite_CreateEmpty();
    if (skeletal) {
        void* load = Sprite_SkeletonHooks().startLoad(name);
        if (!load) {
            Sprite_Delete(index);
            PostImageLoaded(name, -1, -4);
            return -1;
        }
        auto r = std::make_unique<ImageRequest>();
        r->filename = name;
        r->sprite = index;
        r->skeleton = load;
        std::lock_guard<std::mutex> guard(g_ImageRequests.lock);
        r->id = g_ImageRequests.nextId++;
        g_ImageRequests.requests.push_back(std::move(r));
        return index;
    }
    // Vector data is read at once: it needs no decoder.
    const char* dot = std::strrchr(name, '.');
    if (dot && strcasecmp(dot, ".qzs") == 0) {
        if (Sprite_Get(index)->LoadVectorData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ox, oy)) {
            Sprite_Get(index)->kind = SPRITE_KIND_VECTOR;
            return index;
        }
        Sprite_Delete(index);
        PostImageLoaded(name, -1, -4);
        return -1;
    }
    auto r = std::make_unique<ImageRequest>();
    ImageRequest* req = r.get();
    req->filename = name;
    req->sprite = index;
    req->frames = frames <= 0 ? 1 : frames;
    req->ox = ox, req->oy = oy;
    req->bytes = std::move(bytes);
    {
        std::lock_guard<std::mutex> guard(g_ImageRequests.lock);
        req->id = g_ImageRequests.nextId++;
        g_ImageRequests.requests.push_back(std::move(r));
    }
    const auto* data = reinterpret_cast<const uint8_t*>(req->bytes.data());
    const ImageKind kind = Image_Identify(data, req->bytes.size());
    if (kind == ImageKind::kUnknown || kind == ImageKind::kRaw) {
        req->state.store(kDecodeFailed);
    } else if (!Image_DecodeAsync(data, req->bytes.size(), OnDecoded, static_cast<uint64_t>(req->id), 0, false)) {
        // Without job workers the image is decoded here; the sprite is still filled at the update.
        OnDecoded(Image_Decode(data, req->bytes.size(), false), static_cast<uint64_t>(req->id));
    }
    return index;
}

int32_t Sprite_UpdateImageRequests()
{
    std::vector<std::unique_ptr<ImageRequest>> done;
    {
        std::lock_guard<std::mutex> guard(g_ImageRequests.lock);
        auto& v = g_ImageRequests.requests;
        for (size_t i = 0; i < v.size();) {
            if (v[i]->Ended()) {
                done.push_back(std::move(v[i]));
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
    for (auto& r : done) {
        CSprite* s = Sprite_Get(r->sprite);
        int32_t status = StatusOf(r->state.load());
        if (status == 0 && !s) {
            status = -3;  // deleted while it loaded
        } else if (status == 0 && r->skeleton) {
            if (!Sprite_SkeletonHooks().finishLoad(*s, r->skeleton)) status = -6;
            else Sprite_MarkInstancesBBoxDirty(r->sprite);
        } else if (status == 0) {
            const char* name = s->name;
            s->SetFromPixels(r->pixels.pixels.get(), r->pixels.width, r->pixels.height, r->frames, false, false, false, r->ox, r->oy, true);
            s->name = name;
            s->index = r->sprite;
            s->transparent = false;
            Sprite_MarkInstancesBBoxDirty(r->sprite);
        }
        PostImageLoaded(r->filename, status == -3 ? -1 : r->sprite, status);
    }
    return static_cast<int32_t>(done.size());
}

int32_t Sprite_PendingImageRequests()
{
    std::lock_guard<std::mutex> guard(g_ImageRequests.lock);
    return static_cast<int32_t>(g_ImageRequests.requests.size());
}

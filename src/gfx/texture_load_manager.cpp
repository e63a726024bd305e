// Texture requests: reading a row's external texture file, decoding it on a job thread, and giving
// the row its GPU texture on the main thread.
#include "data/file_paths.h"
#include "gfx/texture_load_manager.h"
#include "gfx/sprite.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/mutex.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_decode.h"
#include "gfx/texture_group.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"

// Runs texture and group requests as state machines: an asynchronous one advances a step per
// Update, a synchronous one loops to its end inside the call. A texture request finds its row,
// reads the file, may pass the bytes to a decode job, then creates the GPU texture and uploads it
// if a fetch was asked for. A group request issues requests for its pages and then watches the
// group's flags. One mutex, created by Init, guards both lists, while each request's atomic state
// hands its data between the main thread and the job.
TextureLoadManager* g_pTextureLoadManager = nullptr;

// Shared by the queue and, while decoding, the job. The state says who may touch the data: during
// TRS_DECODING the bytes and pixels belong to the job, otherwise to the thread stepping the
// request.
struct TextureLoadManager::TextureRequest {
    int32_t id = 0;
    int32_t textureId = -1;
    bool fetch = false;
    // Only a mark: the next step that looks at it moves the request to TRS_CANCELLED. The decode
    // job does not read it.
    bool cancel = false;
    std::string fileName;
    std::vector<uint8_t> data;  // the file's bytes; left alone by the main thread while decoding
    PixelBlock pixels;          // written by the decode job before it publishes the state
    std::atomic<int32_t> state{TRS_NEW};
};

// Holds no links to its page requests; their progress shows only through the flags of the group.
struct TextureLoadManager::GroupRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool fetch = false;
    bool cancel = false;
    std::atomic<int32_t> state{GRS_NEW};
};

namespace {

Mutex* g_textureLoadMutex = nullptr;

// Hands out the current value and wraps from INT32_MAX to 0, so a counter that starts at 0 or
// above never yields a negative id. FindGroupRequest relies on this, as its -1 means none.
int32_t NextId(int32_t* counter)
{
    const int32_t id = *counter;
    *counter = id == INT32_MAX ? 0 : id + 1;
    return id;
}

// The kinds worth giving to the decode job; data of another kind goes straight to texture creation
// on the main thread.
bool Decodable(ImageKind kind)
{
    return kind == ImageKind::kPng || kind == ImageKind::kQoi || kind == ImageKind::kQoiBzip2 || kind == ImageKind::kGif ||
           kind == ImageKind::kJpeg;
}

// The largest external texture file read (a texture of the largest size, uncompressed, and more).
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 31;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // The file was opened at its end, so tellg gives its size. An empty file and a failed tellg
    // (-1) are both refused here, before the cast to an unsigned size.
    if (size <= 0 || size > kMaxFileBytes) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

using RequestPtr = std::shared_ptr<TextureLoadManager::TextureRequest>;

// The decode job: owns a reference to its request, so the request's bytes live while it runs.
void DecodeJob(void* argument)
{
    // Takes over the heap-allocated reference made when the job was submitted, and drops it when
    // the job returns.
    std::unique_ptr<RequestPtr> request(static_cast<RequestPtr*>(argument));
    TextureLoadManager::TextureRequest& r = **request;
    r.pixels = Image_Decode(r.data.data(), r.data.size(), true);
    // Must come last: the release store publishes the pixels to the main thread, whose acquire
    // load of the state then sees them complete.
    r.state.store(r.pixels ? TRS_DECODED : TRS_DECODE_FAILED, std::memory_order_release);
}

}  // namespace

TextureLoadManager::TextureLoadManager() = default;

TextureLoadManager::~TextureLoadManager() { CancelAllTextureRequests(); }

Mutex* TextureLoadManager::CreateMutex() { return Mutex::Init(&g_textureLoadMutex, "TextureLoadMutex"); }

Mutex* TextureLoadManager::GetMutex() { return std::atomic_ref<Mutex*>(g_textureLoadMutex).load(std::memory_order_acquire); }

void TextureLoadManager::Init()
{
    // Comes first, because cancelling the old requests locks this mutex.
    CreateMutex();
    CancelAllTextureRequests();
    implicitLoading = true;
    asynchronous = true;
    debug = false;
    fallbackSprite = -1;
    initialised_ = true;
}

void TextureLoadManager::SetFileFolder(const std::string& folder) { folder_ = folder; }

// With fetch set, only requests that will also upload count; without it, either kind does.
bool TextureLoadManager::HasTextureRequest(int32_t textureId, bool fetch)
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_)
        if (r->textureId == textureId && (!fetch || r->fetch)) return true;
    return false;
}

// A synchronous request never enters the queue and is finished on return. An asynchronous one is
// only queued, so its false result does not mean failure. Duplicates are not filtered here: a
// later request that finds the row with its own texture skips the file.
bool TextureLoadManager::RequestTexture(int32_t textureId, bool fetch, bool async)
{
    auto request = std::make_shared<TextureRequest>();
    request->id = NextId(&nextRequestId_);
    request->textureId = textureId;
    request->fetch = fetch;
    return Process(request, async);
}

// Texture requests are stepped before group requests, so a page that closes in this call can end
// its group's wait in the same call.
void TextureLoadManager::Update()
{
    Sprite_UpdateImageRequests();  // run-time sprite images decoded since the last frame
    // Queued requests are already past TRS_NEW, the step that takes this mutex itself and appends
    // to the list.
    MutexLock lock(GetMutex());
    // Processing never adds to the list, so the walk is safe.
    for (size_t i = 0; i < requests_.size(); ++i) Process(requests_[i], true);
    std::erase_if(requests_, [](const RequestPtr& r) { return r->state.load(std::memory_order_acquire) == TRS_FINISHED; });
    // A group request's first step queues texture requests: walked by index, they start next frame.
    for (size_t i = 0; i < groupRequests_.size(); ++i) ProcessGroup(groupRequests_[i], true);
    std::erase_if(groupRequests_, [](const auto& r) { return r->state.load(std::memory_order_acquire) == GRS_FINISHED; });
}

// The requests stay queued until later updates carry them through TRS_CANCELLED to TRS_FINISHED.
// One that is being decoded waits for its job first.
void TextureLoadManager::CancelTextureRequests(int32_t textureId)
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_)
        if (r->textureId == textureId) r->cancel = true;
}

void TextureLoadManager::CancelAllTextureRequests()
{
    MutexLock lock(GetMutex());
    // Dropped requests skip their closing step, so no row or group status is refreshed for them.
    for (const RequestPtr& r : requests_) r->cancel = true;
    requests_.clear();  // a decode job still running keeps its own request alive
    groupRequests_.clear();
}

int32_t TextureLoadManager::QueuedTextureRequests()
{
    MutexLock lock(GetMutex());
    return static_cast<int32_t>(requests_.size());
}

int32_t TextureLoadManager::RequestState(int32_t textureId)
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_)
        if (r->textureId == textureId) return r->state.load(std::memory_order_acquire);
    return -1;
}

// Returns true only from the closing step, for a finished load or for a cancelled one whose row
// still exists. A synchronous fetch runs NEW, FIND, CREATE, FETCH, DONE, FINISHED in one call. An
// asynchronous fetch of a PNG goes NEW, FIND, START_DECODE, DECODING, DECODED, DONE, FINISHED over
// several updates.
bool TextureLoadManager::Process(const RequestPtr& request, bool async)
{
    TextureRequest& r = *request;
    for (;;) {
        // Looked up again on each pass, since the row or its texture can change between updates. A
        // borrowed texture does not count as the row's own, so loading goes ahead.
        TextureEntry* row = GR_Texture_Find(r.textureId);
        const bool own = row && row->texture && !row->borrowed;
        const int32_t state = r.state.load(std::memory_order_acquire);
        int32_t next = state;
        switch (state) {
            case TRS_NEW:
                next = row ? TRS_FIND : TRS_MISSING;
                if (async) {
                    // Stored before the request is queued, so the update walk never meets TRS_NEW.
                    r.state.store(next, std::memory_order_release);
                    MutexLock lock(GetMutex());
                    requests_.push_back(request);
                    return false;
                }
                break;
            case TRS_FIND: {
                if (r.cancel) next = TRS_CANCELLED;
                else if (!row) next = TRS_MISSING;
                else if (own) next = r.fetch ? TRS_FETCH : TRS_DONE;
                else {
                    r.fileName = FileNameFor(*row);
                    // A copy in the save area (a downloaded or patched page) comes first.
                    // (mapped, so that a name leading out of the save area finds nothing there).
                    const std::string saved =
                        LoadSave_SaveRoot().empty() ? std::string() : LoadSave_GetSavePath((LoadSave_SaveRoot() + r.fileName).c_str());
                    // A saved copy that exists but cannot be read falls through to the game
                    // folder, whose read resizes the buffer again.
                    const bool found = !saved.empty() && LoadSave_FileExists(saved) && ReadWholeFile(saved, &r.data);
                    if (!found && !ReadWholeFile(folder_.empty() ? r.fileName : folder_ + "/" + r.fileName, &r.data)) {
                        // A non-zero loadError is what a status refresh turns into the group's
                        // failed flag, which ends a waiting group request.
                        row->loadError = -1;
                        next = TRS_FAILED;
                    } else {
                        // Only an asynchronous fetch uses the job. A synchronous request must not,
                        // because its loop would return at TRS_DECODING with the work undone.
                        next = async && r.fetch ? TRS_START_DECODE : TRS_CREATE;
                    }
                }
                break;
            }
            case TRS_START_DECODE:
                if (r.cancel) next = TRS_CANCELLED;
                else if (!row) next = TRS_MISSING;
                else if (own) next = r.fetch ? TRS_FETCH : TRS_DONE;
                else if (Decodable(Image_Identify(r.data.data(), r.data.size())) && g_pJobManager) {
                    // Set before submitting: the job may finish at once, and a store made
                    // afterwards would overwrite its result and leave the request waiting forever.
                    r.state.store(TRS_DECODING, std::memory_order_release);
                    // The job owns this extra reference and deletes it; it is deleted here only
                    // when the submission is refused.
                    auto* argument = new RequestPtr(request);
                    if (g_pJobManager->SubmitJob(DecodeJob, r.id, argument) >= 0) return false;
                    delete argument;
                    next = TRS_CREATE;  // no worker: the main thread decodes at upload
                } else {
                    next = TRS_CREATE;
                }
                break;
            case TRS_DECODING: return false;  // the job moves it on
            case TRS_CREATE:
            case TRS_DECODED: {
                if (r.cancel) next = TRS_CANCELLED;
                else if (!row) next = TRS_MISSING;
                else if (own) next = state == TRS_CREATE && r.fetch ? TRS_FETCH : TRS_DONE;
                else {
                    OutputConsole->Output("Loaded texture - %s - %d(%08x)\n", r.fileName.c_str(), static_cast<int>(r.data.size()),
                                          static_cast<unsigned>(r.data.size()));
                    ImageDescription description;
                    D3DTexture* texture =
                        Graphics::CreateTextureFromData(r.data.data(), static_cast<uint32_t>(r.data.size()), &description, true, true);
                    if (!texture) {
                        row->loadError = -1;
                        next = TRS_FAILED;
                    } else {
                        texture->textureId = r.textureId;
                        GR_Texture_SetOwnTexture(row, texture);
                        // Decoded pixels are uploaded at once, so this path goes on to TRS_DONE. A
                        // texture made from TRS_CREATE takes the separate TRS_FETCH step when a
                        // fetch was asked for.
                        if (state == TRS_DECODED && r.pixels)
                            Graphics::UploadTextureData(texture, r.pixels.pixels.get(), r.pixels.width, r.pixels.height);
                        next = state == TRS_CREATE && r.fetch ? TRS_FETCH : TRS_DONE;
                    }
                }
                // Emptied on each outcome, cancelled and failed included. No job is running in
                // either of these states, so the main thread may touch both buffers.
                r.data.clear();
                r.pixels = {};
                break;
            }
            case TRS_FETCH:
                if (r.cancel) next = TRS_CANCELLED;
                else {
                    // Checked again because the texture may have been freed since the previous
                    // step; the request then ends without an upload.
                    if (own) Graphics::UploadTexture(row->texture);
                    next = TRS_DONE;
                }
                break;
            case TRS_DONE:
            case TRS_CANCELLED:
            case TRS_MISSING:
            case TRS_FAILED:
            case TRS_DECODE_FAILED:
                // A decode that failed is not tried again by drawing either.
                if (state == TRS_DECODE_FAILED && row) row->loadError = -1;
                // Comes after the loadError write above, so that the refreshed status can take a
                // failed decode into account.
                if (row) GR_Texture_RefreshGroupStatus(r.textureId);
                r.state.store(TRS_FINISHED, std::memory_order_release);
                return state == TRS_DONE || (state == TRS_CANCELLED && row);
            default: return false;  // finished
        }
        r.state.store(next, std::memory_order_release);
        if (async) return false;
    }
}

// With directory "tex", name "Main", file number 2 and extension ".qztex" this gives
// "tex/Main_2.qztex", or "Main_2.qztex" without a directory. The extension brings its own dot. A
// row outside the groups is named by its texture number alone, such as "texture_7.qztex".
std::string TextureLoadManager::FileNameFor(const TextureEntry& row) const
{
    char name[260];
    if (const TextureGroup* g = TextureGroup_Get(row.textureGroup)) {
        const char* extension = g->extension ? g->extension : "";
        if (g->directory && *g->directory)
            std::snprintf(name, sizeof name, "%s/%s_%d%s", g->directory, g->name, row.groupFileNumber, extension);
        else std::snprintf(name, sizeof name, "%s_%d%s", g->name, row.groupFileNumber, extension);
    } else {
        std::snprintf(name, sizeof name, "texture_%d.qztex", row.fileTextureNumber);
    }
    return name;
}

// ---- texture groups ----------------------------------------------------------------------------------

int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool fetch)
{
    MutexLock lock(GetMutex());
    for (const auto& r : groupRequests_)
        if (r->group == group && (!fetch || r->fetch)) return r->id;
    return -1;
}

int32_t TextureLoadManager::GroupRequestState(int32_t group)
{
    MutexLock lock(GetMutex());
    for (const auto& r : groupRequests_)
        if (r->group == group) return r->state.load(std::memory_order_acquire);
    return -1;
}

int32_t TextureLoadManager::QueuedGroupRequests()
{
    MutexLock lock(GetMutex());
    return static_cast<int32_t>(groupRequests_.size());
}

// True only when a synchronous call has just brought the group to the wanted state. A group
// already there, one already queued and an asynchronous start all give false.
bool TextureLoadManager::LoadGroup(int32_t group, bool fetch, bool async)
{
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        OutputConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    // A queued load without fetch does not block a fetch, since the search with fetch set passes
    // over it.
    if ((g->loaded && (!fetch || g->fetched)) || FindGroupRequest(group, fetch) >= 0) return false;
    auto request = std::make_shared<GroupRequest>();
    request->id = NextId(&nextGroupRequestId_);
    request->group = group;
    request->fetch = fetch;
    ProcessGroup(request, async);
    if (async) return false;
    // Read from the group's flags, through the pointer taken above, rather than from
    // ProcessGroup's result.
    return g->loaded && (!fetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int32_t group)
{
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        OutputConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == 0) {
        OutputConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n", g->name);
        return false;
    }
    {
        // Requests are cancelled before the textures are freed, so that one in flight does not
        // load a page again afterwards. The scope releases the mutex before the flush.
        MutexLock lock(GetMutex());
        for (const auto& r : groupRequests_)
            if (r->group == group) r->cancel = true;
        for (const RequestPtr& r : requests_)
            for (int32_t t : g->textures)
                if (r->textureId == t) r->cancel = true;
    }
    // Vertices batched so far may still use these textures, so they are sent off before the
    // textures go.
    VertexBuilder_Flush();
    // Borrowed textures are left alone, because they are not the row's own to free.
    for (int32_t t : g->textures)
        if (const TextureEntry* row = GR_Texture_Find(t); row && row->texture && !row->borrowed) GR_Texture_Free(t);
    TextureGroup_RefreshStatus(group);
    return true;
}

// Steps like Process, but its work is done by the page requests. In a synchronous call each page
// is run to its end before GRS_WAIT looks at the flags; in an asynchronous one the pages are
// queued and the wait spans updates.
bool TextureLoadManager::ProcessGroup(const std::shared_ptr<GroupRequest>& request, bool async)
{
    GroupRequest& r = *request;
    for (;;) {
        const TextureGroup* g = TextureGroup_Get(r.group);
        const int32_t state = r.state.load(std::memory_order_acquire);
        int32_t next = state;
        switch (state) {
            case GRS_NEW:
                if (g) {
                    for (int32_t t : g->textures)
                        if (GR_Texture_Find(t)) RequestTexture(t, r.fetch, async);
                    next = GRS_WAIT;
                } else {
                    next = GRS_INVALID;
                }
                if (async) {
                    r.state.store(next, std::memory_order_release);
                    MutexLock lock(GetMutex());
                    groupRequests_.push_back(request);
                    return false;
                }
                break;
            case GRS_WAIT:
                // Cancelling wins over the flags, and failed is tested before loaded, as a refresh
                // can leave both set. A failure ends only the group request; the page requests
                // still queued carry on.
                if (r.cancel) next = GRS_CANCELLED;
                else if (!g) next = GRS_INVALID;
                else if (g->failed) next = GRS_FAILED;
                else if (g->loaded && (!r.fetch || g->fetched)) next = GRS_LOADED;
                else return false;  // waits for its pages
                break;
            case GRS_LOADED:
            case GRS_CANCELLED:
            case GRS_INVALID:
            // A queued request gets here one update after its outcome was decided, and is erased
            // in that same update.
            case GRS_FAILED: r.state.store(GRS_FINISHED, std::memory_order_release); return state == GRS_LOADED || state == GRS_CANCELLED;
            default: return false;  // finished
        }
        r.state.store(next, std::memory_order_release);
        if (async) return false;
    }
}

// Texture requests: reading a row's external texture file, decoding it on a job thread, and giving
// the row its GPU texture on the main thread.
#include "gfx/texture_load_manager.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include "core/console.h"
#include "core/job_manager.h"
#include "core/mutex.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"

TextureLoadManager* g_pTextureLoadManager = nullptr;

struct TextureLoadManager::TextureRequest {
    int32_t id = 0;
    int32_t textureId = -1;
    bool fetch = false;
    bool cancel = false;
    std::string fileName;
    std::vector<uint8_t> data;    // the file's bytes; left alone by the main thread while decoding
    PixelBlock pixels;  // written by the decode job before it publishes the state
    std::atomic<int32_t> state{TRS_NEW};
};

namespace {

Mutex* g_textureLoadMutex = nullptr;

// The largest external texture file read (a texture of the largest size, uncompressed, and more).
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 31;

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFileBytes) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->data()), size));
}

using RequestPtr = std::shared_ptr<TextureLoadManager::TextureRequest>;

// The decode job: owns a reference to its request, so the request's bytes live while it runs.
void DecodeJob(void* argument)
{
    std::unique_ptr<RequestPtr> request(static_cast<RequestPtr*>(argument));
    TextureLoadManager::TextureRequest& r = **request;
    r.pixels = Image_Decode(r.data.data(), r.data.size(), true);
    r.state.store(r.pixels ? TRS_DECODED : TRS_DECODE_FAILED, std::memory_order_release);
}

}  // namespace

TextureLoadManager::TextureLoadManager() = default;

TextureLoadManager::~TextureLoadManager() { CancelAllTextureRequests(); }

Mutex* TextureLoadManager::CreateMutex() { return Mutex::Init(&g_textureLoadMutex, "TextureLoadMutex"); }

Mutex* TextureLoadManager::GetMutex() { return std::atomic_ref<Mutex*>(g_textureLoadMutex).load(std::memory_order_acquire); }

void TextureLoadManager::Init()
{
    CreateMutex();
    CancelAllTextureRequests();
    implicitLoading = true;
    asynchronous = true;
    debug = false;
    fallbackSprite = -1;
    initialised_ = true;
}

void TextureLoadManager::SetFileFolder(const std::string& folder) { folder_ = folder; }

bool TextureLoadManager::HasTextureRequest(int32_t textureId, bool fetch)
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_)
        if (r->textureId == textureId && (!fetch || r->fetch)) return true;
    return false;
}

bool TextureLoadManager::RequestTexture(int32_t textureId, bool fetch, bool async)
{
    auto request = std::make_shared<TextureRequest>();
    request->id = nextRequestId_;
    nextRequestId_ = nextRequestId_ == INT32_MAX ? 0 : nextRequestId_ + 1;
    request->textureId = textureId;
    request->fetch = fetch;
    return Process(request, async);
}

void TextureLoadManager::Update()
{
    MutexLock lock(GetMutex());
    // Processing never adds to the list, so the walk is safe.
    for (const RequestPtr& r : requests_) Process(r, true);
    std::erase_if(requests_, [](const RequestPtr& r) { return r->state.load(std::memory_order_acquire) == TRS_FINISHED; });
}

void TextureLoadManager::CancelTextureRequests(int32_t textureId)
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_)
        if (r->textureId == textureId) r->cancel = true;
}

void TextureLoadManager::CancelAllTextureRequests()
{
    MutexLock lock(GetMutex());
    for (const RequestPtr& r : requests_) r->cancel = true;
    requests_.clear();  // a decode job still running keeps its own request alive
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

bool TextureLoadManager::Process(const RequestPtr& request, bool async)
{
    TextureRequest& r = *request;
    for (;;) {
        TextureEntry* row = GR_Texture_Find(r.textureId);
        const bool own = row && row->texture && !row->borrowed;
        const int32_t state = r.state.load(std::memory_order_acquire);
        int32_t next = state;
        switch (state) {
            case TRS_NEW:
                next = row ? TRS_FIND : TRS_MISSING;
                if (async) {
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
                    char name[260];
                    std::snprintf(name, sizeof name, "texture_%d.qztex", row->fileTextureNumber);
                    r.fileName = name;
                    if (!ReadWholeFile(folder_.empty() ? r.fileName : folder_ + "/" + r.fileName, &r.data)) {
                        row->loadError = -1;
                        next = TRS_FAILED;
                    } else {
                        next = async && r.fetch ? TRS_START_DECODE : TRS_CREATE;
                    }
                }
                break;
            }
            case TRS_START_DECODE:
                if (r.cancel) next = TRS_CANCELLED;
                else if (!row) next = TRS_MISSING;
                else if (own) next = r.fetch ? TRS_FETCH : TRS_DONE;
                else if (Image_Identify(r.data.data(), static_cast<uint32_t>(r.data.size())) == ImageKind::kPng && g_pJobManager) {
                    r.state.store(TRS_DECODING, std::memory_order_release);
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
                    DebugConsole->Output("Loaded texture - %s - %d(%08x)\n", r.fileName.c_str(), static_cast<int>(r.data.size()),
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
                        if (state == TRS_DECODED && r.pixels)
                            Graphics::UploadTextureData(texture, r.pixels.pixels.get(), r.pixels.width, r.pixels.height);
                        next = state == TRS_CREATE && r.fetch ? TRS_FETCH : TRS_DONE;
                    }
                }
                r.data.clear();
                r.pixels = {};
                break;
            }
            case TRS_FETCH:
                if (r.cancel) next = TRS_CANCELLED;
                else {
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
                if (row) GR_Texture_RefreshGroupStatus(r.textureId);
                r.state.store(TRS_FINISHED, std::memory_order_release);
                return state == TRS_DONE || (state == TRS_CANCELLED && row);
            default: return false;  // finished
        }
        r.state.store(next, std::memory_order_release);
        if (async) return false;
    }
}

#pragma once
// The texture-load manager: loads a texture table row that has no texture of its own as a small
// request advanced one state per frame (asynchronous) or run to completion at once (synchronous).
// A request reads the row's external texture file (for a row of a texture group
// "<directory>/<group>_<number><extension>", else "texture_%d.qztex" with the row's data-file
// texture number, beside the game data), decodes it on a job thread when it can (the pixels then
// go straight to the GPU on the main thread), and gives the row its own GPU texture; meanwhile the
// texture table draws the fallback. A group request loads every page of a texture group and ends
// once the group is loaded (and fetched, when asked). Start-up makes and initialises the manager.
//
// A file of that name in the save area is read in place of the one beside the game data. Image
// requests of sprites added at run time are not part of this build.
//
// The main thread makes, advances and frees requests; decode jobs share only the request they
// decode (its bytes are not touched by the main thread while the job runs) and publish their
// result through the request's state word. The request list is guarded by "TextureLoadMutex".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Mutex;

// Texture request states.
// Group request states.
enum GroupRequestState : int32_t {
    GRS_NEW = 0,
    GRS_WAIT = 1,
    GRS_LOADED = 2,
    GRS_CANCELLED = 3,
    GRS_FINISHED = 4,
    GRS_INVALID = 5,
    GRS_FAILED = 6,
};

enum TextureRequestState : int32_t {
    TRS_NEW = 0,
    TRS_FIND = 1,
    TRS_START_DECODE = 3,
    TRS_DECODING = 4,
    TRS_CREATE = 5,
    TRS_DECODED = 6,
    TRS_FETCH = 7,
    TRS_DONE = 8,
    TRS_CANCELLED = 9,
    TRS_FINISHED = 10,
    TRS_MISSING = 11,
    TRS_FAILED = 12,
    TRS_DECODE_FAILED = 13,
};

class TextureLoadManager {
public:
    TextureLoadManager();
    ~TextureLoadManager();

    // Creates the "TextureLoadMutex" (once per process) and marks the manager initialised: empty
    // lists, implicit and asynchronous loading, no fallback sprite.
    void Init();
    bool IsInitialised() const { return initialised_; }
    static Mutex* CreateMutex();
    static Mutex* GetMutex();

    // Where external texture files are looked for (the folder of the game data file).
    void SetFileFolder(const std::string& folder);
    // Once per frame: advances every queued request by one state and frees the finished ones.
    void Update();
    // Whether a request for the row is queued (with the fetch flag when `fetch` is set).
    bool HasTextureRequest(int32_t textureId, bool fetch);
    // A new request for the row: queued when asynchronous, else run now. True when it finished
    // with the row loaded (a queued request gives false).
    bool RequestTexture(int32_t textureId, bool fetch, bool asynchronous);
    void CancelTextureRequests(int32_t textureId);

    // Starts loading a texture group: false for an unknown index (with a console line), for a
    // group already loaded (and fetched when asked) or already queued, and while an asynchronous
    // request runs; a synchronous load answers whether the group is loaded now.
    bool LoadGroup(int32_t group, bool fetch, bool asynchronous);
    // Cancels the group's requests and frees the GPU textures of its pages (the rows stay); refused
    // with a console line for an unknown index or a group inside the data file.
    bool UnloadGroup(int32_t group);
    // The id of a queued request for the group (with the fetch flag when `fetch`), -1 when none.
    int32_t FindGroupRequest(int32_t group, bool fetch);
    // The state of the queued request for a group, -1 when none (tests).
    int32_t GroupRequestState(int32_t group);
    int32_t QueuedGroupRequests();
    // Cancels and drops every request (the game data is going).
    void CancelAllTextureRequests();
    int32_t QueuedTextureRequests();
    // The state of the queued request for a row, -1 when none (tests).
    int32_t RequestState(int32_t textureId);

    bool implicitLoading = true;  // drawing may start loads
    bool debug = false;
    bool asynchronous = true;  // loads started by drawing are queued
    int32_t fallbackSprite = -1;

    struct TextureRequest;
    struct GroupRequest;

private:
    bool Process(const std::shared_ptr<TextureRequest>& request, bool asynchronous);
    bool ProcessGroup(const std::shared_ptr<GroupRequest>& request, bool asynchronous);
    std::string FileNameFor(const struct TextureEntry& row) const;

    bool initialised_ = false;
    std::string folder_;
    int32_t nextRequestId_ = 0;
    int32_t nextGroupRequestId_ = 0;
    std::vector<std::shared_ptr<TextureRequest>> requests_;
    std::vector<std::shared_ptr<GroupRequest>> groupRequests_;
};

// The process's texture-load manager, made by the start-up sequence.
extern TextureLoadManager* g_pTextureLoadManager;

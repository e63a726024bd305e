// Skeletal sprites: loading from files or the game data, atlas page textures, name lists and the
// combined skin object.
#include "world/skeletons/skeleton_sprite.h"

#include <atomic>
#include <cstring>

#include "core/console.h"
#include "core/array.h"
#include "core/gc.h"
#include "core/job_manager.h"
#include "core/ref_string.h"
#include "core/skeleton_text.h"
#include "data/ds_list.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "gfx/image_decode.h"
#include "gfx/texture_table.h"
#include "script/object_model.h"
#include "world/skeletons/skeleton_instance.h"

namespace {

// One skeletal load of sprite_add_ext (an image request's). File reads, the reading of the texts
// and page decodes run on job workers (at once without them) and touch only this record: each
// writes its text, bytes or pixels before decreasing the counter that announces them, and the
// main thread reads them only once the state says so. States: 0 reading the pair, 2 texts read,
// 3 pages reading and decoding, 6 ready; 13 a file of the pair missing or unreadable, or texts
// that are not a skeleton (the reader's error is printed on the main thread).
struct SkeletonLoad {
    std::atomic<int32_t> state{0};
    std::atomic<int32_t> pending{2};  // files of the pair not read yet
    std::string folder;
    std::string texts[2];  // atlas, json
    bool present[2] = {false, false};
    // Made at the start so that workers can fill it in place. HookFinishLoad moves it out, after
    // which a second finish finds null and returns false.
    std::unique_ptr<CSkeletonSprite> sprite = std::make_unique<CSkeletonSprite>();
    std::string error;
    // One atlas page awaiting its image. `page` points into the atlas held by `sprite`, so it is
    // good only while that atlas lives.
    struct Page {
        SkAtlasPage* page = nullptr;
        std::string path, bytes;
        PixelBlock pixels;
    };
    // Filled while the atlas is read and then left at that size until the load is finished: page
    // jobs index into it at the same time, and growing it would move the elements under them.
    std::vector<Page> pages;
    std::atomic<int32_t> pagePending{0};
};

using LoadRef = std::shared_ptr<SkeletonLoad>;
enum LoadState : int32_t { kLoadTextsRead = 2, kLoadPages = 3, kLoadReady = 6, kLoadFailed = 13 };

// What the page hook needs while an atlas is made: files read from a folder, the game data's page
// list with the sprite's page entries, or an asynchronous load that reads its pages later.
struct PageLoad {
    // `async` is tested first, then `pages`; the record lives on the stack of the function
    // creating the atlas, which clears the atlas's owner pointer afterwards.
    const std::vector<SkeletonPageSize>* pages = nullptr;
    const std::vector<TexturePageEntry*>* entries = nullptr;
    size_t next = 0;
    SkeletonLoad* async = nullptr;
};

// A file in the save area takes the place of one of the same name in the game folder. If the save
// file exists but cannot be read, the game folder is not tried.
bool ReadWholeFile(const std::string& name, std::string* bytes)
{
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), bytes);
    if (File_ExistsInGameFolder(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), bytes);
    return false;
}

// The page's pixels chosen by the file's first bytes, whatever its name says; an empty block for
// anything no decoder takes.
PixelBlock DecodePage(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    RawImage raw{};
    // The length is tested first so that a file shorter than the tag is not read past its end.
    if (bytes.size() >= 4 && std::memcmp(data, "RAW ", 4) == 0) {
        if (!Image_ReadRaw(data, bytes.size(), &raw) || raw.rgba4) return {};
        PixelBlock block = PixelBlock::Allocate(raw.width, raw.height);
        if (block) std::memcpy(block.pixels.get(), raw.pixels, block.ByteSize());
        return block;
    }
    const ImageKind kind = Image_Identify(data, bytes.size());
    // Raw images were dealt with above, so one identified as raw here is refused like an unknown
    // kind.
    if (kind == ImageKind::kUnknown || kind == ImageKind::kRaw) return {};
    return Image_Decode(data, bytes.size(), false);
}

// A page texture of its own from decoded pixels; the page takes their size.
void GivePageTexture(SkAtlasPage& page, const PixelBlock& block)
{
    // Needs the record that CreatePageTexture put on the page. An empty block leaves the page
    // without a texture and with the size it already had.
    auto* record = static_cast<SkeletonPageTexture*>(page.rendererObject);
    if (!record || !block) return;
    record->texture = GR_Texture_Create(block.width, block.height, block.pixels.get(), static_cast<uint32_t>(block.ByteSize()));
    if (record->texture >= 0) page.width = block.width, page.height = block.height;
}

// Makes the texture record of a page in one of three ways, by the PageLoad in the atlas's owner:
// listed for later, taken from the game data, or, without an owner, read and decoded at once. The
// record is attached before the choice, so every path leaves DisposePageTexture something to
// delete.
void CreatePageTexture(SkAtlas& atlas, SkAtlasPage& page, const std::string& path)
{
    auto* record = new SkeletonPageTexture();
    page.rendererObject = record;
    auto* load = static_cast<PageLoad*>(atlas.owner);
    if (load && load->async) {
        // An asynchronous load reads and decodes its pages later.
        SkeletonLoad::Page p;
        p.page = &page, p.path = path;
        load->async->pages.push_back(std::move(p));
        return;
    }
    if (load && load->pages) {
        // Game data: the next prepared entry (a page beyond the list reuses the last).
        if (load->pages->empty()) return;
        // With two prepared pages `next` goes 0, 1 and stays at 1, so a third atlas page gets the
        // second entry again.
        const size_t at = std::min(load->next, load->pages->size() - 1);
        // The entry list may be shorter than the page list; the record then has no entry and
        // Texture falls back to its own `texture` field.
        record->entry = at < load->entries->size() ? (*load->entries)[at] : nullptr;
        // The texture belongs to the page entry, so disposing of the page must not free it.
        record->borrowed = true;
        page.width = (*load->pages)[at].width, page.height = (*load->pages)[at].height;
        if (load->next + 1 < load->pages->size()) ++load->next;
        return;
    }
    std::string bytes;
    if (ReadWholeFile(path, &bytes)) GivePageTexture(page, DecodePage(bytes));
}

// Frees the texture only when this record made it, then deletes the record. Clearing the pointer
// makes a second call return early.
void DisposePageTexture(SkAtlasPage& page)
{
    auto* record = static_cast<SkeletonPageTexture*>(page.rendererObject);
    if (!record) return;
    if (record->texture != -1 && !record->borrowed) GR_Texture_Free(record->texture);
    delete record;
    page.rendererObject = nullptr;
}

constexpr SkPageHooks kPageHooks{CreatePageTexture, DisposePageTexture};

void AddString(CDS_List* list, const std::string& text)
{
    RValue v;
    v.flags = 0, v.kind = KIND_UNDEFINED;
    RValue_SetString(&v, text.c_str());
    list->Add(&v);
    RValue_Destroy(&v);
}

// Appends the names in the order given; the list is not cleared first, and an index without a list
// does nothing.
template <typename Names>
void List(int32_t index, const Names& names)
{
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    for (const std::string& name : names) AddString(list, name);
}

// The folder (up to and including the last separator) and the name (without its extension).
void SplitPath(const char* path, std::string* folder, std::string* name)
{
    const std::string p = path ? path : "";
    // The extension is what follows the last "." when no separator comes after it.
    size_t end = p.size();
    const size_t dot = p.find_last_of('.');
    const size_t separator = p.find_last_of("/\\");
    // A dot inside a folder name is no extension: "my.dir/hero" gives the name "hero", while
    // "spine/hero.v2.json" gives "hero.v2".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) end = dot;
    // The folder keeps its separator, so callers can join folder, name and extension directly;
    // without a separator the folder is empty.
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    *folder = p.substr(0, nameStart);
    *name = p.substr(nameStart, end - nameStart);
}

// ---- asynchronous loads ----

using LoadStep = void (*)(const LoadRef& load, int32_t index);
// Holds its own reference to the load, so the record outlives the handle if HookFreeLoad runs
// while a job is waiting.
struct LoadJob {
    LoadRef load;
    int32_t index;
    LoadStep step;
};

// Takes ownership of the job and deletes it after the step, whether called by a worker or directly
// by Submit.
void RunLoadJob(void* argument)
{
    std::unique_ptr<LoadJob> job(static_cast<LoadJob*>(argument));
    job->step(job->load, job->index);
}

// Runs the step on a job worker, or here without one.
void Submit(LoadStep step, const LoadRef& load, int32_t index)
{
    auto* job = new LoadJob{load, index, step};
    // A negative result means the job was not taken, so it is run here. Once it is taken the
    // worker owns it, and it must not be touched again.
    if (g_pJobManager && g_pJobManager->SubmitJob(RunLoadJob, 0, job) >= 0) return;
    RunLoadJob(job);
}

using ReadDone = void (*)(const LoadRef& load, int32_t index, bool ok, std::string bytes);
// Carries a load through the asynchronous read, keeping it alive until the callback has run.
struct ReadContext {
    LoadRef load;
    int32_t index;
    ReadDone done;
};

// Frees the context after passing the result on, so it must run once for each read that was
// accepted.
void OnBundleRead(bool ok, std::string bytes, void* user)
{
    std::unique_ptr<ReadContext> context(static_cast<ReadContext*>(user));
    context->done(context->load, context->index, ok, std::move(bytes));
}

// A file of the save area is read at once, one of the game folder on a job worker; a file found in
// neither is reported as unreadable, so the load goes on to its end.
void ReadLoadFile(const LoadRef& load, const std::string& path, int32_t index, ReadDone done)
{
    std::string bytes;
    if (!LoadSave_SaveFileExists(path.c_str()) && File_ExistsInGameFolder(path.c_str())) {
        auto* context = new ReadContext{load, index, done};
        // An accepted read hands the context to OnBundleRead. A refused one leaves it here, to be
        // deleted before the file is read at once instead.
        if (LoadSave_ReadBundleFileAsync(path.c_str(), OnBundleRead, context)) return;
        delete context;
    }
    // `done` is called for a failed read as well. The counters of the load depend on that: each
    // file must count down once, or the last step would never start.
    const bool ok = ReadWholeFile(path, &bytes);
    done(load, index, ok, std::move(bytes));
}

// Both texts there: the atlas (its pages listed for later) and the skeleton data.
void ReadTexts(const LoadRef& load, int32_t)
{
    // Runs as a single job after both files have counted down. Creating the atlas only lists its
    // pages in the load, as the hook sees `async` set.
    SkeletonLoad& l = *load;
    if (!l.present[0] || !l.present[1]) {
        l.state.store(kLoadFailed, std::memory_order_release);
        return;
    }
    CSkeletonSprite& sk = *l.sprite;
    PageLoad sink;
    sink.async = &l;
    sk.atlas = SkAtlas::Create(l.texts[0].data(), l.texts[0].size(), l.folder, kPageHooks, &sink, &sk.readerError);
    bool ok = sk.atlas != nullptr;
    if (ok) {
        // The owner points at `sink`, which ends with this function.
        sk.atlas->owner = nullptr;
        sk.data = SkSkeletonData::ReadJson(l.texts[1].data(), l.texts[1].size(), sk.atlas.get(), &sk.readerError);
        ok = sk.data != nullptr;
    }
    l.texts[0].clear(), l.texts[1].clear();
    if (!ok) l.error = sk.readerError;
    // The release store comes last: a thread that reads this state with acquire then also sees the
    // atlas, the data, the page list and the error written before it.
    l.state.store(ok ? kLoadTextsRead : kLoadFailed, std::memory_order_release);
}

// Stores one text of the pair; the index picks the atlas (0) or the json (1).
void TextRead(const LoadRef& load, int32_t index, bool ok, std::string bytes)
{
    SkeletonLoad& l = *load;
    if (ok) l.texts[index] = std::move(bytes), l.present[index] = true;
    // fetch_sub returns the value before the subtraction, so exactly one of the two calls sees 1,
    // and it starts ReadTexts with both texts in place.
    if (l.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) Submit(ReadTexts, load, 0);
}

// Each job works on its own page, so the pages need no lock; only the counter is shared. A page
// that cannot be decoded has an empty block and still counts down.
void DecodeLoadPage(const LoadRef& load, int32_t index)
{
    SkeletonLoad& l = *load;
    SkeletonLoad::Page& page = l.pages[static_cast<size_t>(index)];
    page.pixels = DecodePage(page.bytes);
    page.bytes.clear();
    if (l.pagePending.fetch_sub(1, std::memory_order_acq_rel) == 1) l.state.store(kLoadReady, std::memory_order_release);
}

void PageRead(const LoadRef& load, int32_t index, bool ok, std::string bytes)
{
    SkeletonLoad& l = *load;
    // Each page counts down once: in DecodeLoadPage when its bytes arrived, or below when they did
    // not.
    if (ok && !bytes.empty()) {
        l.pages[static_cast<size_t>(index)].bytes = std::move(bytes);
        Submit(DecodeLoadPage, load, index);
        return;
    }
    // A page file that cannot be read gives a page without texture.
    if (l.pagePending.fetch_sub(1, std::memory_order_acq_rel) == 1) l.state.store(kLoadReady, std::memory_order_release);
}

void* HookStartLoad(const char* path) { return CSkeletonSprite::LoadFilesAsync(path); }

// Polling moves the load forward: the call that finds the texts read starts the page reads, so a
// load nobody polls stays at state 2.
int32_t HookLoadState(void* handle)
{
    const LoadRef& load = *static_cast<LoadRef*>(handle);
    int32_t state = load->state.load(std::memory_order_acquire);
    if (state == kLoadTextsRead) {
        // State and counter are set before the first read, since a page may finish inside
        // ReadLoadFile or on a worker straight away. Set later, they would overwrite the ready
        // state or undo a countdown.
        load->state.store(kLoadPages, std::memory_order_release);
        load->pagePending.store(static_cast<int32_t>(load->pages.size()), std::memory_order_release);
        for (size_t i = 0; i < load->pages.size(); ++i) ReadLoadFile(load, load->pages[i].path, static_cast<int32_t>(i), PageRead);
        // Read again because the pages may all have finished during the loop.
        state = load->state.load(std::memory_order_acquire);
    }
    if (state == kLoadFailed && !load->error.empty()) {
        OutputConsole->Output("Error: %s\n", load->error.c_str());
        // Cleared so that later polls of the same failed load do not print the error again.
        load->error.clear();
    }
    return state;
}

// Gives the skeleton to a sprite: kind skeleton, every frame, its size from the setup pose.
void MakeSkeletal(CSprite& sprite, std::unique_ptr<CSkeletonSprite> skeleton)
{
    // The old skeleton is freed before its pointer is overwritten. The sprite then owns the new
    // one, which HookDestroy deletes.
    sprite.FreeSkeleton();
    sprite.skeleton = skeleton.release();
    sprite.kind = SPRITE_KIND_SKELETON;
    // The largest int32 keeps image indices from being limited by a fixed count; the frame count
    // hook supplies the count of the current animation.
    sprite.frames = 0x7FFFFFFF;
    // Comes last because measuring poses a temporary instance of the skeleton just given to the
    // sprite.
    SkeletonSprite_MeasureSprite(sprite);
}

// The ready load's page textures (their pages take the decoded sizes) and skeleton.
bool HookFinishLoad(CSprite& sprite, void* handle)
{
    // Must wait for the ready state, as it reads the pixels that the workers wrote. Textures are
    // created here and not in the jobs.
    SkeletonLoad& l = **static_cast<LoadRef*>(handle);
    if (!l.sprite || !l.sprite->IsLoaded()) return false;
    for (SkeletonLoad::Page& page : l.pages) GivePageTexture(*page.page, page.pixels);
    l.pages.clear();
    // The page sizes are final only now, so the regions are recalculated from them first, and then
    // the data that uses those regions.
    l.sprite->atlas->UpdateRegionCoordinates();
    l.sprite->data->UpdateRegions();
    MakeSkeletal(sprite, std::move(l.sprite));
    return true;
}

// Drops only the handle's reference; jobs still running keep the record alive through theirs.
void HookFreeLoad(void* handle) { delete static_cast<LoadRef*>(handle); }

// ---- sprite_get_info ----

QZObjectBase* NewStruct()
{
    QZObjectBase* o = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Struct_InitPlainObject(o);
    return o;
}

// An array member built from `count` values that `item` sets.
template <typename Item>
void AddArray(QZObjectBase* owner, const char* name, size_t count, Item item)
{
    RValue array;
    RValue_InitUnset(&array);
    RValue_SetNewArray(&array, owner);
    for (size_t i = 0; i < count; ++i) {
        // `item` only has to fill a fresh value; it is released here after being stored in the
        // array.
        RValue v;
        RValue_InitUnset(&v);
        item(i, &v);
        Array_SetValue(&array, &v, owner, static_cast<int32_t>(i));
        RValue_Destroy(&v);
    }
    owner->AddRValue(name, &array, 0);
    RValue_Destroy(&array);
}

void SetStruct(RValue* v, QZObjectBase* o) { v->flags = 0, v->obj = o, v->kind = KIND_OBJECT; }

// Fills the info struct from the setup data, not from any instance's pose. Without skeleton data
// it ends after the atlas members.
void HookInfo(const CSprite& sprite, QZObjectBase* o)
{
    const CSkeletonSprite& sk = *sprite.skeleton;
    const int32_t pages = sk.GetAtlasPageCount();
    o->AddReal("num_atlas", pages, 0);
    AddArray(o, "atlas_textures", static_cast<size_t>(pages),
             [&](size_t i, RValue* v) { RValue_FromReal(v, sk.GetAtlasPageTexture(static_cast<int32_t>(i))); });
    o->AddBool("premultiplied", sk.premultiplied, 0);
    if (!sk.data) return;
    const SkSkeletonData& d = *sk.data;
    AddArray(o, "animation_names", d.animations.size(), [&](size_t i, RValue* v) { RValue_SetString(v, d.animations[i]->name.c_str()); });
    AddArray(o, "skin_names", d.skins.size(), [&](size_t i, RValue* v) { RValue_SetString(v, d.skins[i]->name.c_str()); });
    AddArray(o, "bones", d.bones.size(), [&](size_t i, RValue* v) {
        const SkBoneData& b = d.bones[i];
        QZObjectBase* bone = NewStruct();
        // `parent` is an index into the bones, negative for a root, which is reported as undefined
        // instead of a name.
        if (b.parent >= 0) bone->AddString("parent", d.bones[static_cast<size_t>(b.parent)].name.c_str(), 0);
        else {
            RValue undefined;
            undefined.ptr = nullptr, undefined.flags = 0, undefined.kind = KIND_UNDEFINED;
            bone->AddRValue("parent", &undefined, 0);
        }
        bone->AddString("name", b.name.c_str(), 0);
        // The shear and transform mode members are constant zeros, present so that the struct has
        // these keys. Values and keys are paired by position.
        const double values[] = {static_cast<double>(b.index), b.length, b.x, b.y, b.rotation, b.scaleX, b.scaleY, 0, 0, 0};
        const char* keys[] = {"index", "length", "x", "y", "rotation", "scale_x", "scale_y", "shear_x", "shear_y", "transform_mode"};
        for (size_t k = 0; k < 10; ++k) bone->AddReal(keys[k], values[k], 0);
        SetStruct(v, bone);
    });
    AddArray(o, "slots", d.slots.size(), [&](size_t i, RValue* v) {
        const SkSlotData& sd = d.slots[i];
        QZObjectBase* slot = NewStruct();
        slot->AddString("name", sd.name.c_str(), 0);
        slot->AddReal("index", sd.index, 0);
        slot->AddString("bone", sd.bone >= 0 ? d.bones[static_cast<size_t>(sd.bone)].name.c_str() : "(none)", 0);
        slot->AddString("attachment", sd.attachmentName.c_str(), 0);
        slot->AddReal("red", sd.color.r, 0), slot->AddReal("green", sd.color.g, 0), slot->AddReal("blue", sd.color.b, 0);
        slot->AddReal("alpha", sd.color.a, 0);
        slot->AddReal("blend_mode", static_cast<double>(sd.blendMode), 0);
        // The dark colour members exist only for slots that have one, so a script must test for
        // them.
        if (sd.hasDark) {
            slot->AddReal("dark_red", sd.dark.r, 0), slot->AddReal("dark_green", sd.dark.g, 0), slot->AddReal("dark_blue", sd.dark.b, 0);
            slot->AddReal("dark_alpha", sd.dark.a, 0);
        }
        SetStruct(v, slot);
    });
}

// ---- the sprite hooks ----

bool HookLoadFiles(CSprite& sprite, const char* path)
{
    // The new skeleton is loaded completely before the sprite is touched, so a failed load leaves
    // the sprite with what it had.
    std::unique_ptr<CSkeletonSprite> skeleton = CSkeletonSprite::Load(path);
    if (!skeleton || !skeleton->IsLoaded()) return false;
    MakeSkeletal(sprite, std::move(skeleton));
    return true;
}

bool HookLoadFromData(CSprite& sprite, const uint8_t* json, size_t jsonLength, const uint8_t* atlas, size_t atlasLength,
                      const std::vector<SkeletonPageSize>& pages)
{
    auto skeleton = std::make_unique<CSkeletonSprite>();
    if (!skeleton->LoadFromData(json, jsonLength, atlas, atlasLength, pages, sprite.entries) || !skeleton->IsLoaded()) {
        OutputConsole->Output("Spine Error Detected: %s - %s\n", sprite.name ? sprite.name : "", skeleton->readerError.c_str());
        return true;  // reported here
    }
    // Unlike MakeSkeletal, this sets neither the sprite's kind nor its frame count. It is reached
    // only when the skeleton was read.
    sprite.skeleton = skeleton.release();
    SkeletonSprite_MeasureSprite(sprite);
    return true;
}

void HookDestroy(CSkeletonSprite* skeleton) { delete skeleton; }

}  // namespace

SkPageHooks SkeletonPage_Hooks() { return kPageHooks; }

// The entry is followed on each call, so a change of its texture id shows up here at once.
int32_t SkeletonPageTexture::Texture() const { return entry ? entry->textureId : texture; }

// The data goes before the atlas because it was read against the atlas and its attachments use the
// atlas's regions.
CSkeletonSprite::~CSkeletonSprite()
{
    data.reset();
    clipper.reset();
    atlas.reset();
}

// Returns an object even when reading failed, so callers must test IsLoaded, as HookLoadFiles
// does.
std::unique_ptr<CSkeletonSprite> CSkeletonSprite::Load(const char* path)
{
    std::string folder, name;
    SplitPath(path, &folder, &name);
    auto skeleton = std::make_unique<CSkeletonSprite>();
    skeleton->LoadFiles(folder, name);
    return skeleton;
}

void* CSkeletonSprite::LoadFilesAsync(const char* path)
{
    std::string name;
    auto load = std::make_shared<SkeletonLoad>();
    SplitPath(path, &load->folder, &name);
    // Every file of the pair counts down, found or not, so a load missing one ends (state 13).
    ReadLoadFile(load, load->folder + name + ".atlas", 0, TextRead);
    // The index is the place in `texts` and `present`: 0 for the atlas, 1 for the json. ReadTexts
    // runs only after both, in whichever order they end.
    ReadLoadFile(load, load->folder + name + ".json", 1, TextRead);
    // The handle is a shared reference on the heap, to be given back through HookFreeLoad even
    // when the load failed or was finished.
    return new LoadRef(std::move(load));
}

bool CSkeletonSprite::LoadFiles(const std::string& folder, const std::string& name)
{
    std::string atlasText, jsonText;
    // Both files are read before the atlas is made, so a missing json creates no page textures.
    // Nothing is printed in that case.
    if (!ReadWholeFile(folder + name + ".atlas", &atlasText) || !ReadWholeFile(folder + name + ".json", &jsonText)) return false;
    // The null owner makes CreatePageTexture read and decode each page during this call, so the
    // page sizes are known when the regions are used.
    atlas = SkAtlas::Create(atlasText.data(), atlasText.size(), folder, kPageHooks, nullptr, &readerError);
    if (!atlas) {
        OutputConsole->Output("Error: %s\n", readerError.c_str());
        return false;
    }
    if (!atlas->regions.empty()) {
        const SkAtlasRegion& r = *atlas->regions.front();
        OutputConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
    }
    const SkAtlasPage& page = *atlas->pages.front();
    OutputConsole->Output("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    if (!ReadSkeleton(jsonText.data(), jsonText.size())) {
        OutputConsole->Output("Error: %s\n", readerError.c_str());
        return false;
    }
    OutputConsole->Output("Default skin name: %s\n", data->defaultSkin ? data->defaultSkin->name.c_str() : "");
    return true;
}

bool CSkeletonSprite::LoadFromData(const uint8_t* json, size_t jsonLength, const uint8_t* atlasText, size_t atlasLength,
                                   const std::vector<SkeletonPageSize>& pages, const std::vector<TexturePageEntry*>& entries)
{
    // Descrambled in copies: the game data stays as it was read.
    std::string jsonCopy(reinterpret_cast<const char*>(json), jsonLength);
    std::string atlasCopy(reinterpret_cast<const char*>(atlasText), atlasLength);
    SkeletonText_Descramble(reinterpret_cast<uint8_t*>(jsonCopy.data()), jsonCopy.size());
    SkeletonText_Descramble(reinterpret_cast<uint8_t*>(atlasCopy.data()), atlasCopy.size());
    PageLoad load;
    // The page hook takes sizes and entries from these lists in atlas order, so no image file is
    // opened.
    load.pages = &pages, load.entries = &entries;
    atlas = SkAtlas::Create(atlasCopy.data(), atlasCopy.size(), "", kPageHooks, &load, &readerError);
    if (!atlas) return false;
    // `load` ends with this function, so the atlas must not keep pointing at it.
    atlas->owner = nullptr;
    return ReadSkeleton(jsonCopy.data(), jsonCopy.size());
}

// The atlas must exist already, since the reader is given it to resolve the attachments.
bool CSkeletonSprite::ReadSkeleton(const char* json, size_t length)
{
    data = SkSkeletonData::ReadJson(json, length, atlas.get(), &readerError);
    return data != nullptr;
}

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const
{
    if (!atlas || atlas->pages.empty()) return -1;
    // A page number out of range means the first page: with 2 pages, 5 and -1 both give page 0.
    // The result is -1 only when there is no page, record or texture.
    if (n < 0 || n >= GetAtlasPageCount()) n = 0;
    const auto* record = static_cast<const SkeletonPageTexture*>(atlas->pages[static_cast<size_t>(n)]->rendererObject);
    return record ? record->Texture() : -1;
}

// Appends the names in data order. Like the three lists below, it reads `data` without a test, so
// the sprite must be loaded.
void CSkeletonSprite::ListAnimations(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& a : data->animations) names.push_back(a->name);
    List(list, names);
}

void CSkeletonSprite::ListSkins(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& s : data->skins) names.push_back(s->name);
    List(list, names);
}

void CSkeletonSprite::ListBones(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& b : data->bones) names.push_back(b.name);
    List(list, names);
}

void CSkeletonSprite::ListSlots(int32_t list) const
{
    std::vector<std::string> names;
    for (const auto& s : data->slots) names.push_back(s.name);
    List(list, names);
}

// Lists the setup attachment of each slot, whereas the instance's MapSlots lists what a slot shows
// at the moment.
void CSkeletonSprite::MapSlots(int32_t list) const
{
    if (!DsList_Get(list)) return;
    for (const SkSlotData& s : data->slots) {
        const std::string attachment = s.attachmentName.empty() ? "(none)" : s.attachmentName;
        const int32_t map = DsMap_CreateWithEntries(
            {{"name", 0, s.name.c_str()}, {"bone", 0, data->bones[static_cast<size_t>(s.bone)].name.c_str()}, {"attachment", 0, attachment.c_str()}});
        DsList_AddMap(list, map);
    }
}

// The kind is tested as well as the pointer, so a sprite of another kind gives null whatever its
// skeleton field holds.
CSkeletonSprite* SkeletonSprite_Of(const CSprite* sprite)
{
    return sprite && sprite->kind == SPRITE_KIND_SKELETON ? sprite->skeleton : nullptr;
}
CSkeletonSprite* SkeletonSprite_Of(int32_t sprite) { return SkeletonSprite_Of(Sprite_Get(sprite)); }

// Fills one table with the functions above and the draw and frame count hooks declared in
// skeleton_instance.h, then hands it to the sprite code.
void SkeletonSprite_InstallHooks()
{
    SpriteSkeletonHooks hooks;
    hooks.loadFiles = HookLoadFiles;
    hooks.loadFromData = HookLoadFromData;
    hooks.destroy = HookDestroy;
    hooks.draw = SkeletonSprite_DrawHook;
    hooks.frameCount = SkeletonSprite_FrameCountHook;
    hooks.startLoad = HookStartLoad;
    hooks.loadState = HookLoadState;
    hooks.finishLoad = HookFinishLoad;
    hooks.freeLoad = HookFreeLoad;
    hooks.info = HookInfo;
    Sprite_SetSkeletonHooks(hooks);
}

// ---- combined skins ----

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<SkSkin> s) : QZObjectBase(0, KIND_UNSET), skin(std::move(s))
{
    // From here on the collector may free the object when nothing refers to it, so an instance
    // showing it must call Hold.
    RegisterWithCollector();
    objectKind = OBJKIND_SKELETON_SKIN;
}

CSkeletonSkin::~CSkeletonSkin() = default;

// The script variables are released while the object is still whole; nothing may touch it after
// the delete.
void CSkeletonSkin::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CSkeletonSkin::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

// Merges the named skins of the instance's data into a new one, in the order given. An unknown
// name is printed and skipped, so the result can be empty but is never null. It starts with no
// users; SetCustomSkin adds the first.
CSkeletonSkin* CSkeletonSkin::Create(const CSkeletonInstance& instance, const char* name, const std::vector<std::string>& skins)
{
    auto skin = std::make_unique<SkSkin>(name ? name : "");
    for (const std::string& n : skins) {
        const SkSkin* from = instance.data ? instance.data->FindSkin(n) : nullptr;
        if (!from) {
            OutputConsole->Output("Skin %s not found in skeleton\n", n.c_str());
            continue;
        }
        skin->AddSkin(*from);
    }
    return new CSkeletonSkin(std::move(skin));
}

void CSkeletonSkin::Hold()
{
    // Only the first user adds the root. With two instances the count goes 1, 2, then back 1, 0,
    // and the root is removed at 0. The count changes even while the collector is off.
    if (users++ == 0 && GC_IsOn()) GC_AddRoot(this);
}

void CSkeletonSkin::Release()
{
    // The test for users above 0 comes first, so a release without a matching Hold cannot take the
    // count below zero.
    if (users > 0 && --users == 0 && GC_IsOn()) GC_RemoveRoot(this);
}

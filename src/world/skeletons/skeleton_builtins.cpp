// The skeleton built-ins: skeleton_* and draw_skeleton*, each reading its arguments, finding the
// calling instance's skeleton record (made when its sprite is skeletal) and calling one operation.
#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "data/ds_native.h"
#include "gfx/sprite.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/skeletons/skeleton_builtins.h"
#include "world/skeletons/skeleton_draw.h"
#include "world/skeletons/skeleton_instance.h"
#include "world/skeletons/skeleton_sprite.h"

namespace {

using Args = RValue*;

// Null means the instance has no skeleton. Callers test for that and leave their default result
// (-1, 0, false or empty text) or return early.
CSkeletonInstance* Record(CInstance* self) { return SkeletonInstance_Get(self); }
void Real(RValue& r, double v) { RValue_FromReal(&r, v); }
void Text(RValue& r, const std::string& s) { RValue_SetString(&r, s.c_str()); }
// A name argument: null for undefined and empty text (the runtime then takes its default).
const char* Name(int argc, Args args, int i)
{
    const char* s = Arg_GetString(argc, args, i);
    return s && *s ? s : nullptr;
}

// The array has to exist before it is sized and filled, because the values are written straight
// into result.arr. Each element becomes a real, and an empty vector leaves an array of length 0.
void SetArray(RValue& result, const std::vector<double>& values)
{
    RValue_SetNewArray(&result, g_pCurrentSelf);
    result.arr->Resize(static_cast<int32_t>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) RValue_FromReal(&result.arr->items[k], values[k]);
}

void F_AnimationSet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // The result says only whether a skeleton was found. It is written before the animation is
    // set, so a failed SetAnimation still returns 1.
    Real(result, r ? 1 : 0);
    if (!r) return;
    // Looping is the default when the script passes only the animation name.
    const bool loop = argc > 1 ? Arg_GetBool(argc, args, 1) : true;
    // When SetAnimation returns false, the instance's image_index and the frame of track 0 are
    // both put back to 0, so the two stay in step.
    if (!r->SetAnimation(Arg_GetString(argc, args, 0), loop, self)) {
        self->image_index = 0;
        r->SetTrackFrame(0, 0);
    }
}

void F_AnimationGet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // The track is read only when exactly one argument was passed; otherwise track 0 is used.
    Text(result, r ? r->GetTrackAnimationName(argc == 1 ? Arg_GetInt32(argc, args, 0) : 0) : "");
}

void F_AnimationMix(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // Stays -1 without a skeleton. With one, the result is 1 whatever names were given, as
    // SetMix's outcome is not looked at here.
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) {
        r->SetMix(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetFloat(argc, args, 2));
        Real(result, 1);
    }
}

void F_AnimationSetExt(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t track = Arg_GetInt32(argc, args, 1);
    const bool loop = argc > 2 ? Arg_GetBool(argc, args, 2) : true;
    // The call stands first in the condition so that it runs for each track. Only track 0 is tied
    // to image_index, so a false return on track 2, for example, rewinds nothing.
    if (!r->SetAnimationOnTrack(Arg_GetString(argc, args, 0), track, loop, self) && track == 0) {
        self->image_index = 0;
        r->SetTrackFrame(0, 0);
    }
    // Reached after a failed change too: with a skeleton the result is 1, without one it stays -1.
    Real(result, 1);
}

void F_AnimationGetExt(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    Text(result, r ? r->GetTrackAnimationName(Arg_GetInt32(argc, args, 0)) : "");
}

void F_AnimationGetDuration(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // No skeleton gives 0 here, not the -1 that the setters use.
    Real(result, r ? r->GetAnimationDuration(Arg_GetString(argc, args, 0)) : 0);
}

void F_AnimationGetFrames(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    Real(result, r ? r->GetAnimationFrames(Arg_GetString(argc, args, 0)) : 0);
}

void F_AnimationClear(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) {
        r->ClearTrack(Arg_GetInt32(argc, args, 0));
        // Success is 0 for this built-in, while most setters here return 1; scripts can tell it
        // only from the -1 of a missing skeleton.
        Real(result, 0);
    }
}

void F_SkinSet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    // args[0] is read directly below, without an Arg_ helper, so the argument count must be
    // checked first.
    if (!r || argc < 1) return;
    // The kind is masked before comparing, since the field can hold bits outside KIND_MASK. The
    // objectKind test is what makes the static_cast to CSkeletonSkin valid; another object kind
    // must not get that far.
    if ((args[0].kind & KIND_MASK) == KIND_OBJECT && args[0].obj && args[0].obj->objectKind == OBJKIND_SKELETON_SKIN) {
        r->SetCustomSkin(static_cast<CSkeletonSkin*>(args[0].obj));
        return;  // the result stays -1
    }
    // Whatever is not a skin object is read as a skin name.
    r->SetSkinByName(Arg_GetString(argc, args, 0));
    Real(result, 1);
}

void F_SkinGet(RValue& result, CInstance* self, CInstance*, int, Args)
{
    CSkeletonInstance* r = Record(self);
    Text(result, r ? r->GetSkinName() : "");
}

void F_SkinCreate(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // Without a skeleton the result is left as the caller passed it in; nothing is written or
    // reported.
    if (!r) return;
    // The order matters: the count is tested before args[1] is touched, and the kind before its
    // arr member is read. With a single argument the message names the type as "undefined".
    if (argc < 2 || (args[1].kind & KIND_MASK) != KIND_ARRAY || !args[1].arr) {
        char message[160];
        std::snprintf(message, sizeof message, "skeleton_skin_create argument 2 incorrect type (%s) expecting an Array",
                      argc > 1 ? RValue_KindName(&args[1]) : "undefined");
        Error_Report("%s", message);
        return;
    }
    std::vector<std::string> names;
    const RefDynamicArrayOfRValue* array = args[1].arr;
    // An element that is not a string is reported and skipped, so names can end up shorter than
    // the array: ["a", 3, "b"] gives one message, for element 1, and the two names a and b.
    for (int32_t k = 0; k < array->length; ++k) {
        const RValue& item = array->items[k];
        if ((item.kind & KIND_MASK) != KIND_STRING) {
            Error_Report("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", k, RValue_KindName(&item));
            continue;
        }
        // Arg_GetString works on an argument list, so the element is passed as a list of one and
        // read at index 0. The cast is there only because that parameter is not const.
        names.push_back(Arg_GetString(1, const_cast<RValue*>(&item), 0));
    }
    // The skin is created even when names is empty, as happens with an empty array or one without
    // strings.
    CSkeletonSkin* skin = CSkeletonSkin::Create(*r, Arg_GetString(argc, args, 0), names);
    // The object result is put together by hand: the pointer, cleared flags and the kind. All
    // three must be set, because result may still hold another type.
    result.obj = skin;
    result.flags = 0;
    result.kind = KIND_OBJECT;
}

void F_AttachmentSet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const char* slot = Arg_GetString(argc, args, 0);
    // Only a real string selects an attachment by name. Any other value, or a missing second
    // argument, goes through the sprite index branch.
    if (argc > 1 && (args[1].kind & KIND_MASK) == KIND_STRING) {
        r->SetAttachment(slot, Arg_GetString(argc, args, 1), true);
    } else {
        // A sprite index: an attachment named after the sprite, made from its first frame when
        // none exists yet; a missing sprite clears the slot.
        const int32_t sprite = Arg_GetInt32(argc, args, 1);
        const CSprite* s = Sprite_Get(sprite);
        if (!s) {
            r->SetAttachment(slot, nullptr, true);
        } else {
            const char* name = Sprite_GetName(sprite);
            // An attachment already found under the sprite's name is reused as it is, so its
            // offsets and colour are not refreshed. A new one takes the sprite's own offsets,
            // frame 0, white and alpha 1. It has to exist before SetAttachment can select it by
            // name.
            if (!r->FindAttachment(slot, name, false))
                r->CreateAttachmentFromSprite(name, sprite, 0, static_cast<float>(s->xoffset), static_cast<float>(s->yoffset), 1, 1, 0,
                                              0xFFFFFF, 1, false);
            r->SetAttachment(slot, name, true);
        }
    }
    // All three branches end here, so clearing the slot because of a missing sprite also returns
    // 1.
    Real(result, 1);
}

void F_AttachmentGet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    Text(result, r ? r->GetAttachmentName(Arg_GetString(argc, args, 0)) : "");
}

// skeleton_attachment_create and _replace, with or without colour and alpha.
template <bool Replace, bool Colour>
void F_AttachmentCreate(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // This value is what the early returns below leave behind: no skeleton, an unknown sprite, a
    // negative frame or a sprite that is not a bitmap.
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t sprite = Arg_GetInt32(argc, args, 1), frame = Arg_GetInt32(argc, args, 2);
    const CSprite* s = Sprite_Get(sprite);
    if (!s || frame < 0) return;
    // A wrong sprite kind is only written to the console, so the script carries on with -1 instead
    // of getting a script error.
    if (s->kind != SPRITE_KIND_BITMAP) {
        Debug_ConsoleOutput("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n", Sprite_GetName(sprite));
        return;
    }
    // Arguments 8 and 9 are read only in the colour forms. The plain forms end at argument 7 and
    // use white and alpha 1.
    const uint32_t colour = Colour ? Arg_GetUint32(argc, args, 8) : 0xFFFFFF;
    const float alpha = Colour ? Arg_GetFloat(argc, args, 9) : 1;
    // Create and replace differ only in the last value passed, the Replace template argument.
    r->CreateAttachmentFromSprite(Arg_GetString(argc, args, 0), sprite, frame, Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                                  Arg_GetFloat(argc, args, 5), Arg_GetFloat(argc, args, 6), Arg_GetFloat(argc, args, 7), colour, alpha, Replace);
    Real(result, 1);
}

void F_AttachmentDestroy(RValue&, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    const char* name = Arg_GetString(argc, args, 0);
    // The skeleton test comes first, so nothing is printed for an instance without one. The
    // message appears only when DestroyCustomAttachment returns false. No result is written on
    // either path.
    if (r && !r->DestroyCustomAttachment(name))
        OutputConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

void F_AttachmentExists(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // No slot is named in this search, only the attachment. Without a skeleton the result is left
    // untouched, not set to false.
    if (r) RValue_FromBool(&result, r->FindAttachment(nullptr, Arg_GetString(argc, args, 0), true));
}

void F_CollisionDrawSet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) {
        // SkeletonSprite_DrawHook reads this flag and outlines the bounds after drawing the
        // instance's own skeleton. The draw_skeleton* calls do not look at it.
        r->drawCollision = Arg_GetBool(argc, args, 0);
        Real(result, 1);
    }
}

template <bool (CSkeletonInstance::*Op)(const char*, int32_t)>
void F_Bone(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // The operation is a template argument, so each table row gets its own plain function with
    // this shared argument handling. The result has three values: -1 without a skeleton, 0 when
    // the operation returns false and 1 when it returns true.
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) Real(result, (r->*Op)(Arg_GetString(argc, args, 0), Arg_GetInt32(argc, args, 1)) ? 1 : 0);
}
// A pointer to a const member function is a different type from the one F_Bone takes, so the
// getters need this second template. The bodies must be kept the same.
template <bool (CSkeletonInstance::*Op)(const char*, int32_t) const>
void F_BoneConst(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) Real(result, (r->*Op)(Arg_GetString(argc, args, 0), Arg_GetInt32(argc, args, 1)) ? 1 : 0);
}

void F_DrawSkeleton(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // Nothing below changes this value, so the script gets -1 whether or not something was drawn.
    Real(result, -1);
    const int32_t index = Arg_GetInt32(argc, args, 0);
    const CSprite* s = Sprite_Get(index);
    // This test must stay ahead of the draw call, which dereferences s.
    if (!SkeletonSprite_Of(s)) return;
    // The caller's own skeleton is used only while the caller shows this very sprite. Otherwise
    // null is passed on and SkeletonSprite_DrawAnimation builds a temporary skeleton.
    CInstance* instance = self && self->sprite_index == index ? self : nullptr;
    // The scope object lives to the end of the function and so covers the whole draw. It must be
    // created before the draw call.
    SkeletonCurrentScope scope(instance);
    SkeletonSprite_DrawAnimation(*s, Name(argc, args, 1), Name(argc, args, 2), Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                                 Arg_GetFloat(argc, args, 5), Arg_GetFloat(argc, args, 6), Arg_GetFloat(argc, args, 7),
                                 Arg_GetFloat(argc, args, 8), Arg_GetUint32(argc, args, 9), Arg_GetFloat(argc, args, 10), instance);
}

void F_DrawSkeletonTime(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // The calling instance plays no part here: the pose comes from the arguments alone, with
    // argument 3 as a time instead of a frame index.
    Real(result, -1);
    const CSprite* s = Sprite_Get(Arg_GetInt32(argc, args, 0));
    if (!SkeletonSprite_Of(s)) return;
    SkeletonSprite_DrawTime(*s, Name(argc, args, 1), Name(argc, args, 2), Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                            Arg_GetFloat(argc, args, 5), Arg_GetFloat(argc, args, 6), Arg_GetFloat(argc, args, 7), Arg_GetFloat(argc, args, 8),
                            Arg_GetUint32(argc, args, 9), Arg_GetFloat(argc, args, 10));
}

void F_DrawSkeletonInstance(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Real(result, -1);
    const int32_t id = Arg_GetInt32(argc, args, 0);
    CInstance* inst = Instance_FindById(id);
    // The two failures are printed with different messages, so a wrong id can be told apart from
    // an instance whose sprite is not skeletal. Neither raises a script error.
    if (!inst) {
        OutputConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* r = SkeletonInstance_Get(inst);
    if (!r) {
        OutputConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    const CSprite* s = Sprite_Get(inst->sprite_index);
    if (!SkeletonSprite_Of(s)) return;
    // The other instance's record is handed over as the source of a copy, so drawing it with
    // another animation or skin leaves that instance as it was.
    SkeletonSprite_DrawInstance(*s, *r, Name(argc, args, 1), Name(argc, args, 2), Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                                Arg_GetFloat(argc, args, 5), Arg_GetFloat(argc, args, 6), Arg_GetFloat(argc, args, 7), Arg_GetFloat(argc, args, 8),
                                Arg_GetUint32(argc, args, 9), Arg_GetFloat(argc, args, 10));
}

void F_DrawSkeletonCollision(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // Stays -1 on every path. There is no skin argument here, so the numbers start at argument 2,
    // one earlier than in draw_skeleton.
    Real(result, -1);
    const CSprite* s = Sprite_Get(Arg_GetInt32(argc, args, 0));
    if (!SkeletonSprite_Of(s)) return;
    SkeletonSprite_DrawCollision(*s, Name(argc, args, 1), Arg_GetFloat(argc, args, 2), Arg_GetFloat(argc, args, 3), Arg_GetFloat(argc, args, 4),
                                 Arg_GetFloat(argc, args, 5), Arg_GetFloat(argc, args, 6), Arg_GetFloat(argc, args, 7));
}

// The list built-ins: a skeletal sprite and an existing list.
template <void (CSkeletonSprite::*Op)(int32_t) const>
bool SpriteList(int argc, Args args, const char* who)
{
    // The sprite is checked before the list, so a call with both wrong reports only the sprite. A
    // skeletal sprite that is not loaded counts as no skeleton.
    CSkeletonSprite* s = SkeletonSprite_Of(Arg_GetInt32(argc, args, 0));
    if (!s || !s->IsLoaded()) {
        Error_Report("%s: Sprite is not a Skeleton", who);
        return false;
    }
    const int32_t list = Arg_GetInt32(argc, args, 1);
    // The operation gets only the list's id and returns nothing, so the list must be known to
    // exist before it runs.
    if (!DsList_Get(list)) {
        Error_Report("Data structure with index does not exist.");
        return false;
    }
    (s->*Op)(list);
    return true;
}

// The message names of the list built-ins.
constexpr char kAnimationList[] = "skeleton_animation_list", kSkinList[] = "skeleton_skin_list", kBoneList[] = "skeleton_bone_list",
               kSlotList[] = "skeleton_slot_list", kSlotMap[] = "skeleton_slot_map";

// -1; with `done` 1 once the list was filled.
template <void (CSkeletonSprite::*Op)(int32_t) const, const char* Who, bool Done>
void F_SpriteList(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    // SpriteList must stay on the left of the && below: it fills the list, and with Done false a
    // swapped order would skip it. Who has to point to a named array, since a string literal
    // cannot be a template argument.
    Real(result, -1);
    if (SpriteList<Op>(argc, args, Who) && Done) Real(result, 1);
}

void F_SlotDataInstance(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // Unlike the sprite form above, this one takes the slots from the calling instance's own
    // skeleton, so the list is its first argument.
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t list = Arg_GetInt32(argc, args, 0);
    // Checked before MapSlots, which gets only the id. A missing list is a script error and leaves
    // -1.
    if (!DsList_Get(list)) {
        Error_Report("Data structure with index does not exist.");
        return;
    }
    r->MapSlots(list);
    Real(result, 1);
}

void F_SlotColourSet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) {
        const char* slot = Arg_GetString(argc, args, 0);
        // Colour and alpha are set by separate calls on the same slot name. The result is 1 once
        // both have been made, whatever they found.
        r->SetSlotColour(slot, Arg_GetUint32(argc, args, 1));
        r->SetSlotAlpha(slot, Arg_GetFloat(argc, args, 2));
        Real(result, 1);
    }
}

void F_SlotColourGet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    // Without a skeleton the result is -1, which no unsigned colour value can equal.
    if (CSkeletonInstance* r = Record(self)) Real(result, r->GetSlotColour(Arg_GetString(argc, args, 0)));
}

void F_SlotAlphaGet(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) Real(result, r->GetSlotAlpha(Arg_GetString(argc, args, 0)));
}

void F_AnimationGetFrame(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) Real(result, r->GetTrackFrame(Arg_GetInt32(argc, args, 0)));
}

void F_AnimationSetFrame(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    if (CSkeletonInstance* r = Record(self)) {
        r->SetTrackFrame(Arg_GetInt32(argc, args, 0), Arg_GetFloat(argc, args, 1));
        // 0 marks success here, as for skeleton_animation_clear; -1 means no skeleton.
        Real(result, 0);
    }
}

void F_AnimationIsLooping(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    // The && keeps a missing skeleton from being used and turns it into false.
    RValue_FromBool(&result, r && r->IsTrackLooping(Arg_GetInt32(argc, args, 0)));
}

void F_AnimationIsFinished(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    RValue_FromBool(&result, r && r->IsTrackFinished(Arg_GetInt32(argc, args, 0)));
}

void F_AnimationGetPosition(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t track = Arg_GetInt32(argc, args, 0);
    const int32_t n = static_cast<int32_t>(r->GetAnimationFrameCount(nullptr, track));
    // This guards the division below. A track without frames gives -1, the same as no skeleton.
    if (n == 0) return;
    const int32_t f = static_cast<int32_t>(r->GetTrackFrame(track));
    // The frame is cut to a whole number first, then divided as a double, since integer division
    // would give 0 for nearly every frame. Of 20 frames, frame 5.9 counts as 5 and gives 0.25;
    // frame 25 would give 1.25 and is clamped to 1.
    Real(result, std::clamp(static_cast<double>(f) / n, 0.0, 1.0));
}

void F_AnimationSetPosition(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    Real(result, -1);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t track = Arg_GetInt32(argc, args, 0);
    double p = Arg_GetReal(argc, args, 1);
    // Wraps the position into one pass of the animation. 1.25 becomes 0.25; -0.25 keeps its sign
    // here and the next line makes it 0.75. A whole number such as 1 becomes 0, so 1 means the
    // start, not the end.
    p -= std::trunc(p);
    if (p < 0) p += 1;
    const int32_t n = static_cast<int32_t>(r->GetAnimationFrameCount(nullptr, track));
    // Set before the frame count is tested, so a track without frames still returns 0, where the
    // getter returns -1.
    Real(result, 0);
    if (n == 0) return;
    // With 20 frames, 0.5 gives frame 10 and 0.99 gives 19. The upper clamp is needed because a
    // tiny negative position can round to exactly 1 after the wrap, which would give frame 20, one
    // past the last.
    const int32_t frame = std::clamp(static_cast<int32_t>(n * p), 0, n - 1);
    r->SetTrackFrame(track, static_cast<float>(frame));
}

void F_AnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    std::vector<double> frames;
    if (r)
        for (float f : r->GetEventFrames(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1))) frames.push_back(f);
    // The script never gets an empty array: a single -1 stands for no skeleton as well as for no
    // matching event.
    if (frames.empty()) frames.push_back(-1);
    SetArray(result, frames);
}

void F_GetMinMax(RValue& result, CInstance* self, CInstance*, int, Args)
{
    CSkeletonInstance* r = Record(self);
    float box[4] = {0, 0, 0, 0};
    // The box is cleared again when GetMinMax returns false, so values it may have written before
    // giving up do not reach the script. The result has four elements in each case.
    if (!r || !r->GetMinMax(box)) box[0] = box[1] = box[2] = box[3] = 0;
    SetArray(result, {box[0], box[1], box[2], box[3]});
}

void F_GetNumBounds(RValue& result, CInstance* self, CInstance*, int, Args)
{
    CSkeletonInstance* r = Record(self);
    Real(result, r ? r->GetBoundsCount() : 0);
}

void F_GetBounds(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    CSkeletonInstance* r = Record(self);
    std::string name;
    std::vector<float> points;
    // The argument is read and the polygon fetched only with a skeleton; otherwise name and points
    // stay empty.
    const bool ok = r && r->GetBoundsPolygon(Arg_GetInt32(argc, args, 0), &name, &points);
    RValue_SetNewArray(&result, g_pCurrentSelf);
    // The layout is point count, name, then the coordinates in pairs. A triangle has 6
    // coordinates, so the array has 8 elements and the first is 3. Without a skeleton it is 0 and
    // an empty name.
    result.arr->Resize(static_cast<int32_t>(2 + points.size()));
    RValue_FromReal(&result.arr->items[0], ok ? static_cast<double>(points.size() / 2) : 0);
    RValue_SetString(&result.arr->items[1], ok ? name.c_str() : "");
    for (size_t k = 0; k < points.size(); ++k) RValue_FromReal(&result.arr->items[2 + k], points[k]);
}

// The result is an empty array: the names go to the list.
void F_FindSlot(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    // Made before the checks, so the early returns give an array as well.
    RValue_SetNewArray(&result, g_pCurrentSelf);
    CSkeletonInstance* r = Record(self);
    if (!r) return;
    const int32_t list = Arg_GetInt32(argc, args, 2);
    if (!DsList_Get(list)) {
        Error_Report("Data structure with index does not exist.");
        return;
    }
    const CSprite* s = Sprite_Get(self->sprite_index);
    float index = self->image_index;
    const float n = r->GetAnimationFrameCount(s, 0);
    // Brings image_index into 0 up to, but not including, the frame count. With 10 frames, 23
    // becomes 3. For -1 the inner fmod gives -1, adding 10 gives 9 and the outer fmod keeps it;
    // for -10 the outer fmod turns 10 into 0. The test n > 0 keeps fmod from a zero divisor. Only
    // the local copy changes.
    if (n > 0 && (index < 0 || index >= n)) index = std::fmod(std::fmod(index, n) + n, n);
    // The search uses the instance's own position, scale and angle, and the point from arguments 0
    // and 1.
    SkeletonInstance_FindSlotsAt(*r->sprite, self, nullptr, nullptr, index, self->x, self->y, self->image_xscale, self->image_yscale,
                                 self->image_angle, Arg_GetFloat(argc, args, 0), Arg_GetFloat(argc, args, 1), list);
}

// The colour and color spellings name the same function, so a change to one row has to be made to
// its twin. The template rows fix their variant at compile time: in F_AttachmentCreate the first
// flag is replace and the second colour. Only skeleton_slot_data returns 1 on success among the
// sprite list rows.
constexpr BuiltinRow kRows[] = {
    {"skeleton_animation_set", F_AnimationSet, 1},
    {"skeleton_animation_get", F_AnimationGet, 0},
    {"skeleton_animation_mix", F_AnimationMix, 3},
    {"skeleton_animation_set_ext", F_AnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_AnimationGetExt, 1},
    {"skeleton_animation_get_duration", F_AnimationGetDuration, 1},
    {"skeleton_animation_get_frames", F_AnimationGetFrames, 1},
    {"skeleton_animation_clear", F_AnimationClear, 1},
    {"skeleton_skin_set", F_SkinSet, 2},
    {"skeleton_skin_get", F_SkinGet, 2},
    {"skeleton_skin_create", F_SkinCreate, 2},
    {"skeleton_attachment_set", F_AttachmentSet, 2},
    {"skeleton_attachment_get", F_AttachmentGet, 2},
    {"skeleton_attachment_create", F_AttachmentCreate<false, false>, 8},
    {"skeleton_attachment_create_colour", F_AttachmentCreate<false, true>, 10},
    {"skeleton_attachment_create_color", F_AttachmentCreate<false, true>, 10},
    {"skeleton_attachment_replace", F_AttachmentCreate<true, false>, 8},
    {"skeleton_attachment_replace_colour", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_replace_color", F_AttachmentCreate<true, true>, 10},
    {"skeleton_attachment_destroy", F_AttachmentDestroy, 1},
    {"skeleton_attachment_exists", F_AttachmentExists, 1},
    {"skeleton_collision_draw_set", F_CollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_BoneConst<&CSkeletonInstance::GetBoneData>, 2},
    {"skeleton_bone_data_set", F_Bone<&CSkeletonInstance::SetBoneData>, 2},
    {"skeleton_bone_state_get", F_BoneConst<&CSkeletonInstance::GetBoneState>, 2},
    {"skeleton_bone_state_set", F_Bone<&CSkeletonInstance::SetBoneState>, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_instance", F_DrawSkeletonInstance, 4},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SpriteList<&CSkeletonSprite::ListAnimations, kAnimationList, false>, 2},
    {"skeleton_skin_list", F_SpriteList<&CSkeletonSprite::ListSkins, kSkinList, false>, 2},
    {"skeleton_bone_list", F_SpriteList<&CSkeletonSprite::ListBones, kBoneList, false>, 2},
    {"skeleton_slot_list", F_SpriteList<&CSkeletonSprite::ListSlots, kSlotList, false>, 2},
    {"skeleton_slot_data", F_SpriteList<&CSkeletonSprite::MapSlots, kSlotMap, true>, 2},
    {"skeleton_slot_data_instance", F_SlotDataInstance, 1},
    {"skeleton_slot_colour_set", F_SlotColourSet, 3},
    {"skeleton_slot_color_set", F_SlotColourSet, 3},
    {"skeleton_slot_colour_get", F_SlotColourGet, 1},
    {"skeleton_slot_color_get", F_SlotColourGet, 1},
    {"skeleton_slot_alpha_get", F_SlotAlphaGet, 1},
    {"skeleton_animation_get_frame", F_AnimationGetFrame, 1},
    {"skeleton_animation_set_frame", F_AnimationSetFrame, 2},
    {"skeleton_animation_is_looping", F_AnimationIsLooping, 1},
    {"skeleton_animation_is_finished", F_AnimationIsFinished, 1},
    {"skeleton_animation_get_position", F_AnimationGetPosition, 1},
    {"skeleton_animation_set_position", F_AnimationSetPosition, 2},
    {"skeleton_animation_get_event_frames", F_AnimationGetEventFrames, 2},
    {"skeleton_get_minmax", F_GetMinMax, 0},
    {"skeleton_get_num_bounds", F_GetNumBounds, 0},
    {"skeleton_get_bounds", F_GetBounds, 1},
    {"skeleton_find_slot", F_FindSlot, 3},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const BuiltinRow> World_SkeletonBuiltinRows() { return kRows; }

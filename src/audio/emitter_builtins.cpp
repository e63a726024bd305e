// The emitter, listener, master-gain, falloff, bus and effect built-ins.
#include <vector>

#include "audio/audio.h"
#include "audio/audio_builtins_internal.h"
#include "audio/audio_effect.h"
#include "audio/audio_state.h"
#include "audio/emitter.h"
#include "audio/listener.h"
#include "core/array.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"

namespace {

// Connects script calls to the audio code: a built-in converts its arguments, mostly with R and I,
// hands them to the Audio_ functions or the bus graph, and writes any answer into result. With
// g_Audio.noAudio set it returns before reading an argument and leaves result as the caller set
// it. Audio_OptionOn is a second, separate switch: with it off, the emitter getters and setters
// skip the look-up, report nothing and do nothing or give their default. Bus and effect structs go
// back through ReturnObject, and bus arguments come in through BusArg.
bool Off() { return g_Audio.noAudio; }
float R(int argc, RValue* args, int i) { return static_cast<float>(Arg_GetReal(argc, args, i)); }
int32_t I(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }

// A null object leaves result untouched, so the script gets whatever result held before the call.
void ReturnObject(RValue& result, QZObjectBase* o)
{
    if (!o) return;
    result.obj = o;
    result.flags = 0;
    result.kind = KIND_OBJECT;
}

// The bus struct of an argument; null for anything else.
AudioBus* BusArg(int argc, RValue* args, int i)
{
    // The count is tested first because args[i] may not exist, and the kind before obj, since a
    // value of another kind holds no object there.
    if (i >= argc || RValue_GetKind(&args[i]) != KIND_OBJECT || !args[i].obj) return nullptr;
    QZObjectBase* o = args[i].obj;
    return o->objectKind == OBJKIND_AUDIO_BUS ? static_cast<AudioBus*>(o) : nullptr;
}

// Emitter position or velocity component `c` of argument 0.
template <bool Velocity, int C>
AUDIO_BUILTIN(EmitterComponent)
{
    if (Off()) return;
    float v[3];
    // Both getters zero v before their look-up, so their bool can be ignored: a missing emitter
    // gives 0. F_AudioEmitterGetVy, as <true, 1>, reads v[1] of the velocity.
    if (Velocity) Audio_GetEmitterVelocity(I(argc, args, 0), v);
    else Audio_GetEmitterPosition(I(argc, args, 0), v);
    RValue_AssignReal(&result, v[C]);
}

}  // namespace

AUDIO_BUILTIN(F_AudioListenerPosition)
{
    // The forms without a listener argument act on listener 0, so the coordinates start at
    // argument 0.
    if (!Off()) Audio_SetListenerPosition(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2));
}
AUDIO_BUILTIN(F_AudioListenerVelocity)
{
    if (!Off()) Audio_SetListenerVelocity(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2));
}
AUDIO_BUILTIN(F_AudioListenerOrientation)
{
    if (Off()) return;
    Audio_SetListenerOrientation(0, R(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3), R(argc, args, 4),
                                 R(argc, args, 5));
}
AUDIO_BUILTIN(F_AudioListenerSetPosition)
{
    if (!Off()) Audio_SetListenerPosition(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
AUDIO_BUILTIN(F_AudioListenerSetVelocity)
{
    if (!Off()) Audio_SetListenerVelocity(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
AUDIO_BUILTIN(F_AudioListenerSetOrientation)
{
    if (Off()) return;
    Audio_SetListenerOrientation(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3), R(argc, args, 4),
                                 R(argc, args, 5), R(argc, args, 6));
}
AUDIO_BUILTIN(F_AudioListenerGetData)
{
    if (!Off()) RValue_AssignReal(&result, Audio_GetListenerData(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGetListenerInfo)
{
    if (!Off()) RValue_AssignReal(&result, Audio_GetListenerInfo(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioGetListenerCount)
{
    // Fixed at 1, in step with the listener functions, which accept only index 0.
    if (!Off()) RValue_AssignReal(&result, 1);
}
AUDIO_BUILTIN(F_AudioGetListenerMask)
{
    if (!Off()) RValue_AssignReal(&result, g_Audio.defaultListenerMask);
}
AUDIO_BUILTIN(F_AudioSetListenerMask)
{
    // Affects emitters created or reset from now on: SetDefaults reads it then, and existing ones
    // keep their mask.
    if (!Off()) g_Audio.defaultListenerMask = I(argc, args, 0);
}
AUDIO_BUILTIN(F_AudioMasterGain)
{
    if (!Off()) Audio_SetMasterGain(0, R(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioSetMasterGain)
{
    if (!Off()) Audio_SetMasterGain(I(argc, args, 0), R(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioGetMasterGain)
{
    if (!Off()) RValue_AssignReal(&result, Audio_GetMasterGain(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioFalloffSetModel)
{
    if (!Off()) Audio_SetFalloffModel(I(argc, args, 0));
}

AUDIO_BUILTIN(F_AudioEmitterCreate)
{
    if (!Off()) RValue_AssignReal(&result, Audio_CreateEmitter());
}
AUDIO_BUILTIN(F_AudioEmitterFree)
{
    if (!Off()) Audio_FreeEmitter(I(argc, args, 0));
}
AUDIO_BUILTIN(F_AudioEmitterExists)
{
    if (Off()) return;
    RValue_Destroy(&result);
    // Audio_EmitterExists never reports, so a script can test a freed or out-of-range index
    // without an error.
    RValue_FromBool(&result, Audio_EmitterExists(I(argc, args, 0)));
}
AUDIO_BUILTIN(F_AudioEmitterGetX) { EmitterComponent<false, 0>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterGetY) { EmitterComponent<false, 1>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterGetZ) { EmitterComponent<false, 2>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterGetVx) { EmitterComponent<true, 0>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterGetVy) { EmitterComponent<true, 1>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterGetVz) { EmitterComponent<true, 2>(result, self, other, argc, args); }
AUDIO_BUILTIN(F_AudioEmitterPosition)
{
    if (!Off()) Audio_SetEmitterPosition(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterVelocity)
{
    if (!Off()) Audio_SetEmitterVelocity(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterFalloff)
{
    if (!Off()) Audio_SetEmitterFalloff(I(argc, args, 0), R(argc, args, 1), R(argc, args, 2), R(argc, args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterGain)
{
    if (!Off()) Audio_SetEmitterGain(I(argc, args, 0), R(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterPitch)
{
    if (!Off()) Audio_SetEmitterPitch(I(argc, args, 0), R(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterGetGain)
{
    if (Off()) return;
    const CEmitter* e = Audio_OptionOn() ? Audio_GetEmitter(I(argc, args, 0)) : nullptr;
    // e is null with the audio option off or after a reported missing emitter; both give 0.
    RValue_AssignReal(&result, e ? e->gain : 0.0);
}
AUDIO_BUILTIN(F_AudioEmitterGetPitch)
{
    if (Off()) return;
    const CEmitter* e = Audio_OptionOn() ? Audio_GetEmitter(I(argc, args, 0)) : nullptr;
    RValue_AssignReal(&result, e ? e->pitch : 1.0);
}
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask)
{
    if (!Off()) Audio_SetEmitterListenerMask(I(argc, args, 0), I(argc, args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask)
{
    if (Off()) return;
    const CEmitter* e = Audio_OptionOn() ? Audio_GetEmitter(I(argc, args, 0)) : nullptr;
    // The fallback 1 is a fixed value, not g_Audio.defaultListenerMask.
    result.i32 = e ? e->listenerMask : 1;
    result.flags = 0;
    result.kind = KIND_INT32;
}
AUDIO_BUILTIN(F_AudioEmitterGetBus)
{
    if (Off()) return;
    CEmitter* e = Audio_OptionOn() ? Audio_GetEmitter(I(argc, args, 0)) : nullptr;
    // An emitter without a bus falls through to the same empty reference as a missing one.
    if (e && e->bus) return ReturnObject(result, e->bus);
    // A missing emitter gives an empty struct reference.
    result.obj = nullptr;
    result.flags = 0;
    result.kind = KIND_OBJECT;
}
AUDIO_BUILTIN(F_AudioEmitterBus)
{
    if (Off()) return;
    CEmitter* e = Audio_OptionOn() ? Audio_GetEmitter(I(argc, args, 0)) : nullptr;
    AudioBus* bus = BusArg(argc, args, 1);
    // Taken after the emitter look-up, so a script error for a missing emitter is reported without
    // this lock held.
    AudioBusLock lock;
    if (e && g_Audio.busGraph) g_Audio.busGraph->AttachEmitter(e, bus);
}

AUDIO_BUILTIN(F_AudioBusCreate)
{
    if (Off()) return;
    AudioBusLock lock;
    if (g_Audio.busGraph) ReturnObject(result, g_Audio.busGraph->CreateBus());
}
AUDIO_BUILTIN(F_AudioEffectCreate)
{
    if (Off()) return;
    if (argc < 1) return Error_Report("audio_effect_create requires at least 1 argument");
    const uint32_t type = Arg_GetUint32(argc, args, 0);
    QZObjectBase* options = argc > 1 && RValue_GetKind(&args[1]) == KIND_OBJECT ? args[1].obj : nullptr;
    // An unknown type goes to ReturnObject as null and makes no struct. The type is unsigned, so
    // this one comparison covers the whole range.
    ReturnObject(result, type < AUDIO_EFFECT_TYPE_COUNT ? AudioEffect_CreateStruct(static_cast<int32_t>(type), options) : nullptr);
}
AUDIO_BUILTIN(F_AudioBusGetEmitters)
{
    if (Off()) return;
    // A value that is no bus gives a null bus, an empty list and so an array of length 0.
    const std::vector<int32_t> found = Audio_GetBusEmitters(BusArg(argc, args, 0));
    RValue_SetNewArray(&result, nullptr);
    // Sized before the loop because items are written by position: found {0, 2, 5} fills items 0
    // to 2.
    result.arr->Resize(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i) RValue_FromReal(&result.arr->items[i], found[i]);
}
AUDIO_BUILTIN(F_AudioBusClearEmitters)
{
    // Null, from a value that is no bus, and the main bus both leave every emitter where it is.
    if (!Off()) Audio_ClearBusEmitters(BusArg(argc, args, 0));
}

// The input recorder: a recording in a buffer_grow buffer of the buffer table, saved compressed into
// the save area; a loaded recording in a buffer_fixed buffer, played one block per step.
#include "input/input_recorder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "input/input_state.h"
#include "script/random.h"

namespace {

constexpr int32_t kMouseValues = 4 + 3 * kIOMouseButtons + 2;  // 21 per device
constexpr int32_t kKeyboardValues = 2 + 3 * kIOKeys + 3;       // 773
constexpr int32_t kMaxBlockValues = kIOMouseDevices * kMouseValues + kKeyboardValues;
// version; seed, index, 16 words; reserved; frame count; flags (the name follows).
constexpr int32_t kFixedHeaderValues = 1 + 18 + 3;
// The record buffer's first growth (about a thousand steps of the largest block).
constexpr int64_t kRecordGrowth = int64_t{4} << 20;
// Playing stops once fewer than this many bytes are left.
constexpr int32_t kEndMargin = 16;

InputRecorderState& Rec() { return g_Input.recorder; }

int32_t MouseDevicesOf(int32_t flags) { return (flags & IO_RECORD_MICE) ? kIOMouseDevices : (flags & IO_RECORD_MOUSE) ? 1 : 0; }

int32_t BlockValues(int32_t flags) { return MouseDevicesOf(flags) * kMouseValues + ((flags & IO_RECORD_KEYBOARD) ? kKeyboardValues : 0); }

// The step copy into one block of values.
int32_t PackBlock(int32_t flags, int32_t* out)
{
    const IO_InputState& s = g_Input.step;
    int32_t* v = out;
    for (int32_t d = 0, n = MouseDevicesOf(flags); d < n; ++d) {
        *v++ = s.rawX[d];
        *v++ = s.rawY[d];
        *v++ = s.mouseLastButton[d];
        *v++ = s.mouseButton[d];
        for (int32_t b = 0; b < kIOMouseButtons; ++b) {
            const int32_t i = d * kIOMouseButtons + b;
            *v++ = s.buttonHeld[i] != 0;
            *v++ = s.buttonReleased[i] != 0;
            *v++ = s.buttonPressed[i] != 0;
        }
        *v++ = s.wheelUp[d] != 0;
        *v++ = s.wheelDown[d] != 0;
    }
    if (flags & IO_RECORD_KEYBOARD) {
        *v++ = s.keyboardLastKey;
        *v++ = s.keyboardKey;
        for (int32_t k = 0; k < kIOKeys; ++k) {
            *v++ = s.keyHeld[k] != 0;
            *v++ = s.keyReleased[k] != 0;
            *v++ = s.keyPressed[k] != 0;
        }
        *v++ = s.anyKeyPressed != 0;
        *v++ = s.anyKeyReleased != 0;
        *v++ = s.anyKeyHeld != 0;
    }
    return static_cast<int32_t>(v - out);
}

// One block of values over the step copy.
void UnpackBlock(int32_t flags, const int32_t* in)
{
    IO_InputState& s = g_Input.step;
    const int32_t* v = in;
    const auto state = [&v] { return static_cast<uint8_t>(*v++ != 0); };
    for (int32_t d = 0, n = MouseDevicesOf(flags); d < n; ++d) {
        s.rawX[d] = *v++;
        s.rawY[d] = *v++;
        s.mouseLastButton[d] = *v++;
        s.mouseButton[d] = *v++;
        for (int32_t b = 0; b < kIOMouseButtons; ++b) {
            const int32_t i = d * kIOMouseButtons + b;
            s.buttonHeld[i] = state();
            s.buttonReleased[i] = state();
            s.buttonPressed[i] = state();
        }
        s.wheelUp[d] = state();
        s.wheelDown[d] = state();
    }
    if (flags & IO_RECORD_KEYBOARD) {
        s.keyboardLastKey = *v++;
        s.keyboardKey = *v++;
        for (int32_t k = 0; k < kIOKeys; ++k) {
            s.keyHeld[k] = state();
            s.keyReleased[k] = state();
            s.keyPressed[k] = state();
        }
        s.anyKeyPressed = state();
        s.anyKeyReleased = state();
        s.anyKeyHeld = state();
    }
}

// A bounded reader of a recording's bytes.
struct Reader {
    const uint8_t* data;
    int32_t size;
    int32_t position;

    bool Has(int32_t bytes) const { return position >= 0 && bytes <= size - position; }
    int32_t Value()
    {
        int32_t v;
        std::memcpy(&v, data + position, 4);
        position += 4;
        return v;
    }
};

// Ends playing: the end-of-buffer line and the System event.
void EndPlayback()
{
    InputRecorderState& r = Rec();
    DebugConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r.size);
    r.playing = false;
    IO_PostSystemEvent(DsMap_CreateWithEntries({{"type", 0, "ReplayPlaybackStopped"}}));
}

// Prints the refusal's line when its condition holds.
bool Refused(bool condition, const char* line)
{
    if (condition) DebugConsole->Output("%s", line);
    return condition;
}

// The loaded recording's header was not read: nothing of it is played.
bool RefuseHeader()
{
    Rec().size = 0;
    Rec().frames = 0;
    return false;
}

}  // namespace

bool IO_StartRecording(int32_t flags)
{
    InputRecorderState& r = Rec();
    if (Refused(r.playing, "Input already playing back, can't record\n") ||
        Refused(r.recording, "Input already recording, can't record\n") ||
        Refused(Buffer_Get(r.recordBuffer) != nullptr, "Record buffer already set, can't record\n"))
        return false;
    r.recordBuffer = Buffer_Create(1024, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(r.recordBuffer);
    r.recording = true;
    r.flags = flags;
    r.frames = 0;

    const RandomState& random = g_Random.state;
    int32_t header[kFixedHeaderValues];
    int32_t* v = header;
    *v++ = IO_RECORDING_VERSION;
    *v++ = static_cast<int32_t>(random.seed);
    *v++ = static_cast<int32_t>(random.index);
    for (uint32_t word : random.words) *v++ = static_cast<int32_t>(word);
    *v++ = r.reserved;
    r.frameCountPosition = buffer->position + static_cast<int32_t>((v - header) * 4);
    *v++ = 0;  // the frame count, written when the recording is saved
    *v++ = flags;
    buffer->WriteRaw(BUFFER_U8, header, static_cast<int32_t>(sizeof header));
    buffer->WriteRaw(BUFFER_U8, r.name.c_str(), static_cast<int32_t>(r.name.size() + 1));
    return true;
}

void IO_RecordFrame()
{
    InputRecorderState& r = Rec();
    if (Refused(!r.recording, "Not recording, can't record frame\n")) return;
    IBuffer* buffer = Buffer_Get(r.recordBuffer);
    if (Refused(!buffer, "Unable to find RecordBuffer, can't record frame\n")) return;
    int32_t block[kMaxBlockValues];
    const int32_t n = PackBlock(r.flags, block);
    // Past its first kilobyte the recording grows straight to megabytes and doubles from there, so
    // that its fresh memory comes in 2 MB pages (where the system gives them) and not one small page
    // fault for nearly every step.
    if (int64_t{buffer->position} + n * 4 > buffer->size) {
        const int64_t grown = std::max<int64_t>(int64_t{buffer->size} * 2, kRecordGrowth);
        if (grown <= INT32_MAX) buffer->Resize(static_cast<int32_t>(grown));
    }
    if (buffer->WriteRaw(BUFFER_U8, block, n * 4) == BUFFER_OK) ++r.frames;
}

namespace {

// Stops recording and compresses the recording, its frame count written into the header; null
// (with the console's line) when there is none or it cannot be compressed. The caller frees it.
uint8_t* PackRecording(int32_t* packedSize)
{
    InputRecorderState& r = Rec();
    r.recording = false;
    IBuffer* buffer = Buffer_Get(r.recordBuffer);
    if (Refused(!buffer, "Unable to find RecordBuffer, can't save recording\n")) return nullptr;
    if (r.frameCountPosition >= 0 && r.frameCountPosition <= buffer->size - 4)
        std::memcpy(buffer->data + r.frameCountPosition, &r.frames, 4);
    *packedSize = 0;
    uint8_t* packed = buffer->Compress(0, buffer->usedSize, packedSize);
    if (!packed || *packedSize == 0) {
        MemoryManager_Free(packed);
        DebugConsole->Output("Unable to Compress buffer\n");
        return nullptr;
    }
    return packed;
}

void ForgetRecording()
{
    Buffer_Free(Rec().recordBuffer);
    Rec().recordBuffer = -1;
}

}  // namespace

bool IO_SaveRecording(const char* name)
{
    int32_t packedSize = 0;
    uint8_t* packed = PackRecording(&packedSize);
    if (!packed) return false;
    // A file that could not be written (the name refused, the disk full) keeps the recording for
    // another save; the file layer has said why.
    const bool written = LoadSave_WriteSaveFile(name, packed, static_cast<size_t>(packedSize));
    MemoryManager_Free(packed);
    if (!written) return false;
    ForgetRecording();
    return true;
}

bool IO_TakeRecording(std::string* bytes)
{
    int32_t packedSize = 0;
    uint8_t* packed = PackRecording(&packedSize);
    if (!packed) return false;
    bytes->assign(reinterpret_cast<const char*>(packed), static_cast<size_t>(packedSize));
    MemoryManager_Free(packed);
    ForgetRecording();
    return true;
}

bool IO_LoadInputPlayback(const char* name)
{
    InputRecorderState& r = Rec();
    std::string bytes;
    const bool read = name && (LoadSave_ReadBundleFile(name, &bytes) || LoadSave_ReadSaveFile(name, &bytes));
    int32_t size = 0;
    uint8_t* block = nullptr;
    if (read && !bytes.empty() && bytes.size() <= static_cast<size_t>(INT32_MAX)) {
        IBuffer packed(bytes.data(), static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1, false);
        packed.usedSize = packed.size;
        block = packed.Decompress(&size);
    }
    if (!block) {
        DebugConsole->Output("Unable to load file unable to playback input %s\n", name ? name : "");
        return false;
    }
    // A new load replaces the play buffer.
    if (Buffer_Get(r.playBuffer)) Buffer_Free(r.playBuffer);
    r.playBuffer = Buffer_CreateFromMemory(block, size, true, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_Get(r.playBuffer);
    buffer->position = 0;

    Reader in{buffer->data, size, 0};
    if (!in.Has(4)) {
        DebugConsole->Output("Input playback is cut short before its header ends\n");
        return RefuseHeader();
    }
    const int32_t version = in.Value();
    buffer->position = in.position;
    if (version != IO_RECORDING_VERSION) {
        DebugConsole->Output("Version mismatch in input playback %d to %d \n", version, IO_RECORDING_VERSION);
        return RefuseHeader();
    }
    // The rest of the header must be there whole, its name ended by a 0 byte, before any of it is
    // taken.
    const int32_t nameAt = in.position + (kFixedHeaderValues - 1) * 4;
    const uint8_t* nameEnd =
        nameAt <= size ? static_cast<const uint8_t*>(std::memchr(in.data + nameAt, 0, static_cast<size_t>(size - nameAt))) : nullptr;
    if (!nameEnd) {
        DebugConsole->Output("Input playback is cut short before its header ends\n");
        return RefuseHeader();
    }
    RandomState random;
    random.seed = static_cast<uint32_t>(in.Value());
    // The generator reaches state words 0 to 15 only.
    random.index = static_cast<uint32_t>(in.Value()) & 15u;
    for (uint32_t& word : random.words) word = static_cast<uint32_t>(in.Value());
    Random_SetState(&random);
    in.Value();  // reserved
    r.frames = in.Value();
    r.flags = in.Value();
    r.name.assign(reinterpret_cast<const char*>(in.data + nameAt), reinterpret_cast<const char*>(nameEnd));
    buffer->position = static_cast<int32_t>(nameEnd - in.data) + 1;
    r.size = size;
    DebugConsole->Output("Found input playback of %d frames \n", r.frames);
    return true;
}

bool IO_StartPlayback()
{
    InputRecorderState& r = Rec();
    if (Refused(r.playing, "Input already playing back\n") || Refused(r.recording, "Input already recording, can't playback\n"))
        return false;
    r.playing = true;
    return true;
}

void IO_PlayInputRecording(const char* name)
{
    IO_LoadInputPlayback(name);
    IO_StartPlayback();
}

void IO_PlaybackFrame()
{
    InputRecorderState& r = Rec();
    if (Refused(r.recording, "Recording, can't playback frame\n")) return;
    IBuffer* buffer = Buffer_Get(r.playBuffer);
    if (Refused(!buffer, "Unable to find PlayBuffer, can't playback frame\n")) return;
    const int32_t bytes = BlockValues(r.flags) * 4;
    // A block cut short by the end of the recording ends it too.
    Reader in{buffer->data, std::min(r.size, buffer->size), buffer->position};
    if (buffer->position >= r.size - kEndMargin || !in.Has(bytes)) {
        EndPlayback();
        return;
    }
    int32_t block[kMaxBlockValues];
    std::memcpy(block, in.data + in.position, static_cast<size_t>(bytes));
    buffer->position += bytes;
    UnpackBlock(r.flags, block);
}

bool IO_IsRecording() { return Rec().recording; }
bool IO_IsPlayingBack() { return Rec().playing; }
int32_t IO_RecordedFrames() { return Rec().frames; }

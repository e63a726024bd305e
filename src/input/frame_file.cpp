// The frame file of -record and -playback: the whole step copy of the input tables, one fixed-size
// record per step, no header, little-endian. Recording writes every step's record after the step's
// work and flushes it; playback reads one record per step over the step copy, and then nothing else
// (window, pads, virtual keys, recorder) touches the input of that step.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "core/console.h"
#include "data/file_paths.h"
#include "input/input_state.h"
#include "platform/window/window.h"

static_assert(std::endian::native == std::endian::little, "the frame record is the step copy's bytes, little-endian");

namespace {

// The record's fields in file order: where each lies in the step copy and how many bytes it has.
struct Field {
    size_t offset;  // in IO_InputState
    size_t size;
};

using S = IO_InputState;
constexpr Field kFields[] = {
    {offsetof(S, keyboardLastChar), sizeof(S::keyboardLastChar)},
    {offsetof(S, keyboardString), sizeof(S::keyboardString)},  // the whole buffer, including what follows the terminator
    {offsetof(S, keyboardLastKey), sizeof(S::keyboardLastKey)},
    {offsetof(S, keyboardKey), sizeof(S::keyboardKey)},
    {offsetof(S, keyHeld), sizeof(S::keyHeld)},
    {offsetof(S, keyReleased), sizeof(S::keyReleased)},
    {offsetof(S, keyPressed), sizeof(S::keyPressed)},
    {offsetof(S, mouseLastButton), sizeof(S::mouseLastButton)},
    {offsetof(S, mouseButton), sizeof(S::mouseButton)},
    {offsetof(S, buttonHeld), sizeof(S::buttonHeld)},
    {offsetof(S, buttonReleased), sizeof(S::buttonReleased)},
    {offsetof(S, buttonPressed), sizeof(S::buttonPressed)},
    {offsetof(S, wheelUp), sizeof(S::wheelUp)},
    {offsetof(S, wheelDown), sizeof(S::wheelDown)},
    {offsetof(S, cursorX), 2 * sizeof(S::cursorX)},  // cursorX and cursorY
    {offsetof(S, windowMouseX), sizeof(S::windowMouseX)},
    {offsetof(S, windowMouseY), sizeof(S::windowMouseY)},
};
static_assert(offsetof(S, cursorY) == offsetof(S, cursorX) + sizeof(S::cursorX));

constexpr size_t RecordSize()
{
    size_t n = 0;
    for (const Field& f : kFields) n += f.size;
    return n;
}
constexpr size_t kRecordSize = RecordSize();
static_assert(kRecordSize == 5146, "IO_FrameRecord is 5146 bytes");

FrameFileState& State() { return g_Input.frameFile; }

}  // namespace

void FrameFile_Open(const IO_FrameFileRequest& request)
{
    FrameFileState& f = State();
    FrameFile_Close();
    f.record = request.record && !request.playback;
    f.playback = request.playback;
    f.name = request.file;
    if (f.name.empty() || (!f.record && !f.playback)) return;
    // The command line's path is the user's own: opened as given, never mapped into the game's
    // folders.
    f.file = LoadSave_OpenFile(f.name, f.playback ? "rb" : "w+b");
    if (!f.file) {
        ErrorConsole->Output("Unable to open the input frame file '%s'\n", f.name.c_str());
        return;
    }
    std::setvbuf(f.file, nullptr, _IONBF, 0);
}

void FrameFile_Close()
{
    FrameFileState& f = State();
    if (f.file) std::fclose(f.file);
    f.file = nullptr;
}

bool FrameFile_Playing() { return State().playback && State().file; }

void FrameFile_ReadStep()
{
    std::FILE* file = State().file;
    if (!file || std::feof(file)) return;
    uint8_t record[kRecordSize];
    const size_t got = std::fread(record, 1, kRecordSize, file);
    // A record cut short by the end of the file gives only the fields it holds whole.
    IO_InputState& s = g_Input.step;
    auto* state = reinterpret_cast<uint8_t*>(&s);
    size_t at = 0;
    for (const Field& f : kFields) {
        if (at + f.size > got) break;
        std::memcpy(state + f.offset, record + at, f.size);
        at += f.size;
    }
    if (at == 0) return;
    // The typed text ends at its first 0 (at most 1024 code points).
    const uint32_t* text = s.keyboardString;
    g_Input.keyboardStringLength = static_cast<int32_t>(std::find(text, text + kIOKeyboardStringMax, 0u) - text);
    // Device 0's raw position is the window position, as every fold of the window input makes it.
    if (at == kRecordSize) {
        s.rawX[0] = s.windowMouseX;
        s.rawY[0] = s.windowMouseY;
    }
}

void FrameFile_WriteStep()
{
    FrameFileState& f = State();
    if (!f.record || !f.file) return;
    IO_InputState& s = g_Input.step;
    const WindowSize cursor = Window_GetMouseScreenPosition();
    s.cursorX = cursor.width;
    s.cursorY = cursor.height;
    uint8_t record[kRecordSize];
    const auto* state = reinterpret_cast<const uint8_t*>(&s);
    size_t at = 0;
    for (const Field& field : kFields) {
        std::memcpy(record + at, state + field.offset, field.size);
        at += field.size;
    }
    std::fwrite(record, 1, kRecordSize, f.file);
    std::fflush(f.file);
}

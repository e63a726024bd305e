#pragma once
// The input recorder: records the keyboard and mouse tables of every step into a buffer, writes
// them compressed into the save area, and plays a saved recording back over the step copy, so that
// a run can be reproduced. The header of a recording carries the random generator's state, which
// loading restores, so a played run draws the same random numbers.
//
// The zmc_record_input_playback, zmc_save_input_playback and zmc_input_playback built-ins call
// these; compiled game code and test harnesses may call them directly. IO_Update records or plays
// one step while the recorder is recording or playing. Every refusal and failure prints its line on
// the debug console and leaves the recorder as it was. Main thread only.
//
// A recording (before compression; little-endian 32-bit integers):
//   header: version 20817; the random seed, index and 16 state words; 0; the frame count; the
//           flags; the name as bytes and a 0 byte;
//   then one block per step: per recorded mouse device (0, or 0 to 9) its raw x and y, last button,
//   current button, held, released and pressed of buttons 1 to 5, wheel up and down (21 values);
//   with IO_RECORD_KEYBOARD, the last key, the current key, held, released and pressed of keys 0 to
//   255 and the three any-key flags pressed, released, held (773 values). States are 0 or 1.
// The file is that, compressed with zlib.
#include <cstdint>
#include <string>

// Flag bits: what each step's block carries. Other bits are ignored.
constexpr int32_t IO_RECORD_MOUSE = 1;     // the mouse (device 0)
constexpr int32_t IO_RECORD_MICE = 2;      // all ten mouse devices (wins over IO_RECORD_MOUSE)
constexpr int32_t IO_RECORD_KEYBOARD = 4;  // the keyboard
constexpr int32_t IO_RECORDING_VERSION = 20817;

// Starts recording into a new buffer; false when refused (playing, recording, or a recording not
// yet saved).
bool IO_StartRecording(int32_t flags);
// Stops recording and writes the compressed recording to a file of the save area; true when it
// was written. A recording that could not be written is kept for another save.
bool IO_SaveRecording(const char* name);
// Stops recording and gives the compressed recording, the bytes IO_SaveRecording would write, to
// the caller instead of a file (a tool that writes recordings where it is told); the recording is
// then gone. False when there is none.
bool IO_TakeRecording(std::string* bytes);
// Loads a recording from the game's folder, else from the save area, into the play buffer and
// restores the random generator from its header; false when nothing could be loaded.
bool IO_LoadInputPlayback(const char* name);
// Starts playing the loaded recording from where it stands; false when refused (playing or
// recording). Playing stops at the end of the recording, with the System event (subtype 75) whose
// "type" is "ReplayPlaybackStopped".
bool IO_StartPlayback();
// What zmc_input_playback does: load, then start playing whatever the load gave.
void IO_PlayInputRecording(const char* name);

// One step, as IO_Update does it: append the step copy's block to the recording, or apply the
// next block of the played recording over the step copy.
void IO_RecordFrame();
void IO_PlaybackFrame();

bool IO_IsRecording();
bool IO_IsPlayingBack();
// Frames recorded so far, or the count the loaded recording's header gave.
int32_t IO_RecordedFrames();

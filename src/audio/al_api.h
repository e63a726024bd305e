#pragma once
// The audio layer's AL-style interface: one context with its sources, buffers and listener, on top
// of the layer's own mixer (audio/mixer.h) and output devices (audio/al_device.h). The audio core
// drives it on the main thread; the mixer reads the same records on the device's thread.
//
// Where the calls overlap the OpenAL 1.1 interface they keep its names, argument order and
// enumeration values; the layer adds loop points in seconds, a bus per source, listener masks, an
// unspatialised mode and two faded distance models.
//
// Locking: every call takes the context's re-entrant lock for its whole work; the mixer holds it
// for a whole block. The bus lock (audio/audio_bus.h) is always taken before the context lock, so
// no call here takes the bus lock.
//
// Errors: a call that fails stores its code in the context and in the process-wide last error;
// alGetError returns and clears the process-wide one. Setters on an id that names no source do
// nothing and set no error; queries on such an id set AL_INVALID_NAME. Out-of-range values set
// AL_INVALID_VALUE, parameters a call does not know AL_INVALID_ENUM; either way nothing changes.
#include <cstdint>

struct AudioContext;
struct ALCdevice;
struct AudioBus;

// ---- enumeration values ---------------------------------------------------------------------------
constexpr int32_t AL_NONE = 0x0000;
constexpr int32_t AL_SOURCE_RELATIVE = 0x0202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_LOOP_START_SECONDS = 0x1018;
constexpr int32_t AL_LOOP_END_SECONDS = 0x1019;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int32_t AL_INVERSE_DISTANCE_FADED = 0xD007;
constexpr int32_t AL_EXPONENT_DISTANCE_FADED = 0xD008;
constexpr int32_t AL_UNSPATIALISED = 0xE000;

// Sample formats.
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_REAR8 = 0x1207;
constexpr int32_t AL_FORMAT_REAR16 = 0x1208;
constexpr int32_t AL_FORMAT_REAR32 = 0x1209;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Channels and bytes per sample of a format; 0 for a value that is not a format (the rear formats
// included).
int32_t AL_FormatChannels(int32_t format);
int32_t AL_FormatBytes(int32_t format);

// ---- context and errors ---------------------------------------------------------------------------
AudioContext* alCreateContext(ALCdevice* device);
bool alMakeContextCurrent(AudioContext* context);
AudioContext* alGetCurrentContext();
void alDestroyContext(AudioContext* context);
int32_t alGetError();
// AL_NONE and the eight distance models; stored on the context (the mixer reads each source's own).
void alDistanceModel(int32_t model);

// The layer clock (microseconds): Timer_GetTime unless a test installs its own (null: back to it).
// Set it before the device starts.
using ALClock = int64_t (*)();
void AL_SetClock(ALClock clock);
int64_t AL_Now();
// The tick time, set by the audio core at each tick and copied onto a source by alSourcePlay; the
// last mix time, set by the mixer after each block (and by the first tick while it is 0).
void AL_SetTickTime(int64_t micros);
int64_t AL_GetTickTime();
void AL_SetLastMixTime(int64_t micros);
int64_t AL_GetLastMixTime();

// ---- listener -------------------------------------------------------------------------------------
void alListener3f(int32_t param, float x, float y, float z);
void alListenerf(int32_t param, float value);
void alListenerfv(int32_t param, const float* values);

// ---- sources --------------------------------------------------------------------------------------
// Takes the most recently deleted sources first (they come back with their old ids and fields).
void alGenSources(int32_t count, uint32_t* ids);
void alDeleteSources(int32_t count, const uint32_t* ids);
void alSourcef(uint32_t id, int32_t param, float value);
void alSourcei(uint32_t id, int32_t param, int32_t value);
void alSource3f(uint32_t id, int32_t param, float x, float y, float z);
void alGetSourcef(uint32_t id, int32_t param, float* value);
void alGetSourcei(uint32_t id, int32_t param, int32_t* value);
// alGetSourcei's value as a result (0 when the query fails).
int32_t alGetSourceInt(uint32_t id, int32_t param);
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* buffers);
// AL_LOOP_START_SECONDS or AL_LOOP_END_SECONDS on the source's current buffer (shared by every
// source playing it).
void alSourceLoopSeconds(uint32_t id, int32_t param, double seconds);
void alSourceSetBus(uint32_t id, AudioBus* bus);
void alSourceSetListenerMask(uint32_t id, uint32_t mask);
// The mask the next alSourcePlay copies onto its source.
void alSetPlayListenerMask(uint32_t mask);

// ---- buffers --------------------------------------------------------------------------------------
void alGenBuffers(int32_t count, uint32_t* ids);
void alDeleteBuffers(int32_t count, const uint32_t* ids);
// The highest sample rate a buffer takes: far above what any recording uses, and low enough that
// the mixer's per-block arithmetic on frame counts stays in range.
constexpr int32_t AL_MAX_FREQUENCY = 768000;

// The data is referenced, not copied: it must outlive the buffer unless alBufferOwnData hands it
// over (then it must come from new uint8_t[]). A frequency outside 1 .. AL_MAX_FREQUENCY is
// AL_INVALID_VALUE.
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alBufferOwnData(uint32_t id);
void alBufferSetName(uint32_t id, const char* name);
void alGetBufferi(uint32_t id, int32_t param, int32_t* value);
bool alIsBuffer(uint32_t id);
// A new buffer over the PCM data of a RIFF WAVE image (8- or 16-bit integer, mono or stereo, a
// sample rate of 1 to AL_MAX_FREQUENCY), referenced in place; 0 when the image is not one.
uint32_t alBufferFromWaveImage(const uint8_t* image, uint32_t size);

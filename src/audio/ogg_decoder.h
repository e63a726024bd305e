#pragma once
// Ogg Vorbis decoding through Tremor's vorbisfile: a decoder opened on a file or on a sound's
// compressed bytes in memory, the whole-sound decode of decompress-on-load sounds into one AL
// buffer of 16-bit PCM, the length query, and the texts of the decoder's result codes.
//
// Decoded samples are 16-bit signed, host order (little-endian here), interleaved.
#include <cstdint>
#include <memory>
#include <string>

#include <tremor/ivorbisfile.h>

class cAudio_Sound;

constexpr int32_t OGG_CLOSED = 0;
constexpr int32_t OGG_OPENED = 2;

// One Vorbis decoder and what it reads: a file, or the sound's compressed bytes at readPos.
// The stream channels embed one; the whole-sound decode and the length query make their own.
struct OggDecoder {
    OggDecoder() = default;
    explicit OggDecoder(const cAudio_Sound* s) : sound(s) {}
    ~OggDecoder() { Close(); }
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Clears the decoder when it is open (closing its file); the state becomes closed.
    void Close();

    OggVorbis_File file{};
    int32_t opened = OGG_CLOSED;
    const cAudio_Sound* sound = nullptr;
    uint32_t readPos = 0;  // byte offset into sound->compressedData
};

// Opens the file at a UTF-8 path. On failure the reason is appended to `errors` when given
// ("Could not open Ogg file %s\n" or "ov_open returned %d -> %s\n").
bool Ogg_OpenFile(const char* path, OggDecoder& decoder, std::string* errors);
// Opens the decoder's sound's compressed bytes from the start. On failure
// "ov_open_callbacks returned %d -> %s\n" is appended to `errors` when given.
bool Ogg_OpenMemory(OggDecoder& decoder, std::string* errors);

// The in-memory reader given to the decoder; the datasource is the OggDecoder.
size_t OggMemory_Read(void* destination, size_t size, size_t count, void* decoder);
int OggMemory_Seek(void* decoder, ogg_int64_t offset, int whence);
long OggMemory_Tell(void* decoder);

// The whole of a sound's compressed bytes decoded. False when the stream cannot be opened or has
// no usable layout; a stream that breaks off keeps what decoded before the break.
struct OggPcm {
    std::unique_ptr<uint8_t[]> data;  // 16-bit interleaved samples; new[] so the AL layer can own it
    uint32_t bytes = 0;               // decoded
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t expectedFrames = 0;  // the stream's own total
};
bool Ogg_DecodeAll(const cAudio_Sound* sound, OggPcm* out);

// Decodes a decompress-on-load sound into a new AL buffer that owns its data; 0 when it cannot.
int DecompressOgg(cAudio_Sound* sound);
// Fills the sound's length, sample rate, channels and total samples from its stream.
void Ogg_QuerySoundInfo(cAudio_Sound* sound);
// The same, resolving a streamed sound's file in the game folder first when it has no path yet.
void Ogg_EnsureSoundInfo(cAudio_Sound* sound);
// The text of a decoder result code.
const char* Ogg_ErrorText(int code);

#pragma once
// Ogg Vorbis decoding through Tremor's vorbisfile: a decoder opened on a file or on a sound's
// compressed bytes in memory, the whole-sound decode of decompress-on-load sounds into one AL
// buffer of 16-bit PCM, the length query, the texts of the decoder's result codes, and the shelf
// of opened decoders that makes a sound's next start cheap.
//
// Decoded samples are 16-bit signed, host order (little-endian here), interleaved.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // The bytes an open memory decoder was opened on; null for a file or a closed decoder.
    const uint8_t* openedData = nullptr;
    uint32_t openedSize = 0;
    // What a stream channel's start from primedStart decoded into its first two halves (full,
    // without a jump to a loop start), and the frames that follow each half: a later start of the
    // same sound on this decoder queues them as they are and leaves the decoding of them until the
    // stream needs its third half. Empty when there is none; cleared when the decoder closes.
    std::vector<uint8_t> primed;
    int64_t primedStart = 0;
    int64_t primedEnds[2] = {0, 0};
};

// Opens the file at a UTF-8 path. On failure the reason is appended to `errors` when given
// ("Could not open Ogg file %s\n" or "ov_open returned %d -> %s\n").
bool Ogg_OpenFile(const char* path, OggDecoder& decoder, std::string* errors);
// Opens the decoder's sound's compressed bytes from the start. On failure
// "ov_open_callbacks returned %d -> %s\n" is appended to `errors` when given.
bool Ogg_OpenMemory(OggDecoder& decoder, std::string* errors);

// Puts an open seekable decoder back where opening it left it, keeping what opening and decoding
// built: the headers, the codebooks' decode tables, the stream's layout and the first link's
// synthesis set-up (restarted, as a seek restarts it). From then on it decodes, seeks and tells
// exactly what a decoder opened afresh on the same bytes would. False when it cannot (then it is
// closed, and the caller opens afresh).
bool Ogg_Rewind(OggDecoder& decoder);

// The shelf: a few open decoders that the stream channels set aside when their sound stopped or
// ended, at most one a sound, the most recently shelved kept. Starting a sound's stream again
// takes its decoder back rewound instead of opening, parsing the headers and building the
// codebooks again. Any thread (one lock); only decoders over a sound's bytes in memory are kept.
//
// Takes an open memory decoder onto the shelf and leaves a closed one in its place; closes any
// other.
void OggShelf_Put(std::unique_ptr<OggDecoder>& decoder);
// The sound's shelved decoder, rewound, while the sound still has the bytes it was opened on;
// else null.
std::unique_ptr<OggDecoder> OggShelf_Take(const cAudio_Sound* sound);
// Closes the sound's shelved decoder (every shelved decoder for null): before its bytes go or change.
void OggShelf_Forget(const cAudio_Sound* sound);
// How many decoders the shelf holds (tests).
size_t OggShelf_Count();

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

// Ogg Vorbis decoding: decoders over files and memory, the whole-sound decode, length queries.
#include "audio/ogg_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "audio/sound.h"
#include "core/console.h"
#include "data/file_paths.h"

namespace {

void Append(std::string* errors, const char* format, auto... args)
{
    if (!errors) return;
    char line[1280];
    std::snprintf(line, sizeof line, format, args...);
    *errors += line;
}

int NoClose(void*) { return 0; }

constexpr ov_callbacks kMemoryCallbacks = {OggMemory_Read, OggMemory_Seek, NoClose, OggMemory_Tell};
// Without a seek the decoder reads front to back and never looks for the stream's end.
constexpr ov_callbacks kForwardCallbacks = {OggMemory_Read, nullptr, NoClose, nullptr};

int OpenMemory(OggDecoder& d, const ov_callbacks& callbacks = kMemoryCallbacks)
{
    d.readPos = 0;
    const int r = ov_open_callbacks(&d, &d.file, nullptr, 0, callbacks);
    if (r == 0) {
        d.opened = OGG_OPENED;
        d.openedData = d.sound ? d.sound->compressedData : nullptr;
        d.openedSize = d.sound ? d.sound->compressedSize : 0;
    }
    return r;
}

// Decoders a shelf keeps: a few music tracks' worth of headers and codebooks.
constexpr size_t kShelfSize = 4;

// Frees the synthesis set-up (what vorbisfile's own reset of a link does).
void ClearSynthesis(OggVorbis_File& f)
{
    vorbis_block_clear(&f.vb);
    vorbis_dsp_clear(&f.vd);
}

// A sound's stream is decoded into memory sized by its own total, but a damaged stream may claim
// any total: the block starts at what the compressed size makes plausible and grows with what
// actually decodes, never beyond the claim.
constexpr uint32_t kPlausibleRatio = 64;
constexpr uint32_t kFirstBlockFloor = 1u << 20;

}  // namespace

void OggDecoder::Close()
{
    if (opened == OGG_OPENED) ov_clear(&file);
    opened = OGG_CLOSED;
    openedData = nullptr;
    openedSize = 0;
    primed.clear();
}

bool Ogg_Rewind(OggDecoder& d)
{
    OggVorbis_File& f = d.file;
    if (d.opened != OGG_OPENED || !f.seekable || f.ready_state < OPENED || f.links < 1) {
        d.Close();
        return false;
    }
    // Opening ends with a raw seek to the first link's audio made from the OPENED state with no
    // synthesis set up; the same seek from the same state finds the same page, the same first-page
    // rules and the same position. A set-up for the first link stays: the seek restarts it, which
    // leaves it as a fresh one starts (the lapping of its first block is never returned), and its
    // codebooks are what the costly part of a start builds. Any other set-up goes, as a fresh
    // decoder has none.
    if (f.vd.backend_state && f.vd.vi != f.vi) ClearSynthesis(f);
    f.ready_state = OPENED;
    if (ov_raw_seek(&f, f.dataoffsets[0]) != 0) {
        d.Close();
        return false;
    }
    if (f.vd.backend_state) {
        // Where a fresh decoder stands at STREAMSET until its first decode sets up the link.
        if (f.ready_state == STREAMSET && f.vd.vi == f.vi + f.current_link) f.ready_state = INITSET;
        else ClearSynthesis(f);
    }
    return true;
}

void OggShelf_Put(std::unique_ptr<OggDecoder>& decoder)
{
    OggDecoder& d = *decoder;
    if (d.opened != OGG_OPENED || !d.openedData || !d.sound || !d.file.seekable) {
        d.Close();
        return;
    }
    std::unique_ptr<OggDecoder> dropped;  // closed outside the lock
    {
        OggAudioState& o = g_Audio.ogg;
        MutexLock l(o.shelfLock);
        auto same = std::find_if(o.shelf.begin(), o.shelf.end(), [&](const auto& e) { return e->sound == d.sound; });
        if (same != o.shelf.end()) {
            dropped = std::move(*same);
            o.shelf.erase(same);
        } else if (o.shelf.size() >= kShelfSize) {
            dropped = std::move(o.shelf.back());
            o.shelf.pop_back();
        }
        o.shelf.insert(o.shelf.begin(), std::move(decoder));
    }
    decoder = std::make_unique<OggDecoder>();
}

std::unique_ptr<OggDecoder> OggShelf_Take(const cAudio_Sound* sound)
{
    if (!sound || !sound->compressedData) return nullptr;
    std::unique_ptr<OggDecoder> d;
    {
        OggAudioState& o = g_Audio.ogg;
        MutexLock l(o.shelfLock);
        auto it = std::find_if(o.shelf.begin(), o.shelf.end(), [&](const auto& e) { return e->sound == sound; });
        if (it == o.shelf.end()) return nullptr;
        d = std::move(*it);
        o.shelf.erase(it);
    }
    if (d->openedData != sound->compressedData || d->openedSize != sound->compressedSize || !Ogg_Rewind(*d)) return nullptr;
    return d;
}

void OggShelf_Forget(const cAudio_Sound* sound)
{
    std::vector<std::unique_ptr<OggDecoder>> dropped;  // closed outside the lock
    OggAudioState& o = g_Audio.ogg;
    MutexLock l(o.shelfLock);
    for (auto it = o.shelf.begin(); it != o.shelf.end();) {
        if (sound && (*it)->sound != sound) {
            ++it;
            continue;
        }
        dropped.push_back(std::move(*it));
        it = o.shelf.erase(it);
    }
}

size_t OggShelf_Count()
{
    OggAudioState& o = g_Audio.ogg;
    MutexLock l(o.shelfLock);
    return o.shelf.size();
}

const char* Ogg_ErrorText(int code)
{
    switch (code) {
        case OV_ENOSEEK: return "Bitstream is not seekable.";
        case OV_EBADLINK: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.";
        case OV_EBADPACKET: return "Invalid packet submitted to vorbis_synthesis.";
        case OV_ENOTAUDIO: return "Packet data submitted to vorbis_synthesis is not audio data.";
        case OV_EVERSION: return "Vorbis version mismatch.";
        case OV_EBADHEADER: return "Invalid Vorbis bitstream header.";
        case OV_ENOTVORBIS: return "Bitstream/page/packet is not Vorbis data.";
        case OV_EINVAL: return "Invalid argument value.";
        case OV_EIMPL: return "The bitstream makes use of a feature not implemented in this library version.";
        case OV_EFAULT: return "Internal logic fault; indicates a bug or heap/stack corruption.";
        case OV_EREAD: return "A read from media returned an error.";
        case OV_HOLE:
            return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
                   "recapture, or a corrupt page)";
        case OV_FALSE: return "The call returned a 'false' status.";
        default: return "Unknown return/error code.";
    }
}

bool Ogg_OpenFile(const char* path, OggDecoder& d, std::string* errors)
{
    FILE* f = std::fopen(path, "rb");  // paths are UTF-8 on this platform
    if (!f) {
        Append(errors, "Could not open Ogg file %s\n", path);
        return false;
    }
    const int r = ov_open(f, &d.file, nullptr, 0);
    if (r != 0) {
        std::fclose(f);  // a failed open leaves the file to us
        Append(errors, "ov_open returned %d -> %s\n", r, Ogg_ErrorText(r));
        return false;
    }
    d.opened = OGG_OPENED;
    return true;
}

bool Ogg_OpenMemory(OggDecoder& d, std::string* errors)
{
    const int r = OpenMemory(d);
    if (r != 0) Append(errors, "ov_open_callbacks returned %d -> %s\n", r, Ogg_ErrorText(r));
    return r == 0;
}

size_t OggMemory_Read(void* destination, size_t size, size_t count, void* decoder)
{
    OggDecoder& d = *static_cast<OggDecoder*>(decoder);
    const uint32_t total = d.sound ? d.sound->compressedSize : 0;
    const size_t available = total - std::min(d.readPos, total);
    const size_t n = std::min(available, size * count);
    if (n == 0) return 0;
    std::memcpy(destination, d.sound->compressedData + d.readPos, n);
    d.readPos += static_cast<uint32_t>(n);
    return n;
}

int OggMemory_Seek(void* decoder, ogg_int64_t offset, int whence)
{
    OggDecoder& d = *static_cast<OggDecoder*>(decoder);
    const int64_t size = d.sound ? d.sound->compressedSize : 0;
    int64_t to;
    switch (whence) {
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = d.readPos + offset; break;
        case SEEK_END: to = size + offset; break;
        default: return -1;
    }
    if (to < 0) return -1;  // before the data: the position stays
    if (to > size) {
        d.readPos = static_cast<uint32_t>(size);
        return -1;
    }
    d.readPos = static_cast<uint32_t>(to);
    return 0;
}

long OggMemory_Tell(void* decoder) { return static_cast<long>(static_cast<OggDecoder*>(decoder)->readPos); }

bool Ogg_DecodeAll(const cAudio_Sound* sound, OggPcm* out)
{
    *out = OggPcm{};
    OggDecoder d(sound);
    const int r = OpenMemory(d);
    if (r != 0) {
        OutputConsole->Output("Error %d opening ogg stream for %s\n", r, sound->fileName.c_str());
        return false;
    }
    const vorbis_info* info = ov_info(&d.file, -1);
    const int64_t frames = ov_pcm_total(&d.file, -1);
    // The AL layer takes mono and stereo 16-bit data; a buffer counts its bytes in 32 bits.
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
        OutputConsole->Output("Ogg stream for %s has %d channels, unsupported\n", sound->fileName.c_str(), info ? info->channels : 0);
        return false;
    }
    // A damaged stream may tell no total, or an absurd one: then it decodes what it holds, up to
    // what one buffer can count.
    const uint32_t frameBytes = 2u * static_cast<uint32_t>(info->channels);
    const uint32_t limit = INT32_MAX / frameBytes * frameBytes;
    const bool known = frames > 0 && frames <= limit / frameBytes;
    out->channels = info->channels;
    out->rate = static_cast<int32_t>(info->rate);
    out->expectedFrames = known ? frames : 0;
    if (!known) {
        OutputConsole->Output("Ogg stream for %s does not tell its length (%lld samples), decoding what it holds\n",
                              sound->fileName.c_str(), static_cast<long long>(frames));
        // Its end is damaged, which can leave the seeking decoder at an end before the audio.
        d.Close();
        if (OpenMemory(d, kForwardCallbacks) != 0) return false;
        const vorbis_info* first = ov_info(&d.file, -1);
        if (!first || first->channels != out->channels) return false;
    }
    const uint32_t size = known ? static_cast<uint32_t>(frames) * frameBytes : limit;

    const uint64_t plausible = uint64_t{sound->compressedSize} * kPlausibleRatio + kFirstBlockFloor;
    uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(size, plausible)) / frameBytes * frameBytes;
    out->data.reset(new uint8_t[capacity]());
    uint32_t n = 0;
    int link = 0;
    while (n < size) {
        if (n == capacity) {
            const uint32_t grown = static_cast<uint32_t>(std::min<uint64_t>(size, uint64_t{capacity} * 2));
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]());
            std::memcpy(bigger.get(), out->data.get(), n);
            out->data = std::move(bigger);
            capacity = grown;
        }
        int section = link;
        const long c = ov_read(&d.file, reinterpret_cast<char*>(out->data.get() + n), static_cast<int>(capacity - n), &section);
        if (c < 1) {
            if (c < 0) OutputConsole->Output("ov_read error: %ld\n", c);
            break;
        }
        if (section != link) {
            // A chained stream whose next link changes the layout cannot share one buffer.
            const vorbis_info* next = ov_info(&d.file, section);
            if (!next || next->channels != out->channels) break;
            link = section;
        }
        n += static_cast<uint32_t>(c);
    }
    out->bytes = n;
    if (known && n != size) OutputConsole->Output("Ogg unexpected decompressed size: %u (expected: %u)\n", n, size);
    return true;
}

int DecompressOgg(cAudio_Sound* sound)
{
    if (!sound || !sound->compressedData || sound->compressedSize == 0) return 0;
    OutputConsole->Output("Decoding ogg %s ...\n", sound->fileName.c_str());
    OggPcm pcm;
    if (!Ogg_DecodeAll(sound, &pcm) || pcm.bytes == 0) return 0;
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0) return 0;
    alBufferData(buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data.get(), static_cast<int32_t>(pcm.bytes),
                 pcm.rate);
    if (Audio_CheckError("DecompressOgg: alBufferData") != 0) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    pcm.data.release();
    alBufferOwnData(buffer);
    return static_cast<int>(buffer);
}

void Ogg_QuerySoundInfo(cAudio_Sound* sound)
{
    if (!sound) return;
    OggDecoder d(sound);
    if (sound->streamed) {
        if (sound->resolvedPath.empty()) {
            const std::string path = LoadSave_GetBundlePath(sound->fileName.c_str());
            if (!LoadSave_FileExists(path)) {
                OutputConsole->Output("can't find file for %s at %s\n", sound->fileName.c_str(), path.c_str());
                return;
            }
            sound->resolvedPath = path;
        }
        if (!Ogg_OpenFile(sound->resolvedPath.c_str(), d, nullptr)) return;
    } else if (OpenMemory(d) != 0) {
        return;
    }
    const vorbis_info* info = ov_info(&d.file, -1);
    const int64_t total = ov_pcm_total(&d.file, -1);
    if (!info || info->rate <= 0) return;
    sound->length = total < 0 ? 0.0f : static_cast<float>(static_cast<double>(total) / info->rate);
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
    sound->totalSamples = std::max<int64_t>(total, 0);
}

void Ogg_EnsureSoundInfo(cAudio_Sound* sound)
{
    if (sound && sound->streamed && sound->resolvedPath.empty()) {
        const std::string path = LoadSave_GetBundlePath(sound->fileName.c_str());
        if (LoadSave_FileExists(path)) sound->resolvedPath = path;
    }
    Ogg_QuerySoundInfo(sound);
}

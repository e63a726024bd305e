// AL-style buffers: generation, sample data, queries and buffers over WAVE images.
#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/al_records.h"

// Keeps the AL buffers in the context's list, where an id is the slot's index plus one, and fills,
// queries and deletes them while an ALContextCall is held. A buffer only points at its samples
// until alBufferOwnData marks them as its own; from then on the destructor, or the next
// alBufferData, frees them. Deletion first unhooks the record from the sources and then empties
// its slot. The WAVE reader is built on these same public calls and checks alGetError after each
// step that can fail.
ALBuffer::~ALBuffer()
{
    if (flags & kOwnsData) delete[] data;
}

namespace {

bool AcceptedFormat(int32_t format)
{
    // Narrower than the formats the header lists: the quad and 5.1 to 7.1 layouts are refused
    // here.
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_MONO_FLOAT32:
        case AL_FORMAT_STEREO_FLOAT32:
        case AL_FORMAT_MONO_DOUBLE_EXT:
        case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
        default: return false;
    }
}

// Both readers put little-endian values together byte by byte, so the address needs no alignment:
// 0x44 0xAC reads as 0xAC44, which is 44100.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Takes a buffer off every source that plays or queues it, so that no source is left pointing at
// a deleted record.
void Detach(AudioContext* c, ALBuffer* b)
{
    for (const std::unique_ptr<ALSource>& s : c->sourceRecords) {
        // Several sources may play one buffer, so the loop goes through all of them.
        if (s->buffer == b) s->buffer = nullptr;
        if (!b->queued) continue;
        // The queue is linked through the buffers themselves. With A, B, C queued, deleting B
        // joins A to C below; deleting A moves the head to B, and a lone buffer leaves head and
        // tail null.
        if (s->queueHead == b) s->queueHead = b->queueNext;
        if (s->queueTail == b) s->queueTail = b->queuePrev;
    }
    if (b->queuePrev) b->queuePrev->queueNext = b->queueNext;
    if (b->queueNext) b->queueNext->queuePrev = b->queuePrev;
}

}  // namespace

void alGenBuffers(int32_t count, uint32_t* ids)
{
    ALContextCall c;
    if (!c || !ids) return;
    for (int32_t i = 0; i < count; ++i) {
        c->buffers.push_back(std::make_unique<ALBuffer>());
        ALBuffer* b = c->buffers.back().get();
        // Taken after the push, so the first buffer gets id 1 and 0 is never handed out.
        b->id = static_cast<uint32_t>(c->buffers.size());
        ids[i] = b->id;
    }
}

void alDeleteBuffers(int32_t count, const uint32_t* ids)
{
    ALContextCall c;
    if (!c || !ids) return;
    for (int32_t i = 0; i < count; ++i) {
        ALBuffer* b = c->FindBuffer(ids[i]);
        if (!b) continue;
        Detach(c.get(), b);
        // The slot is emptied, not erased: erasing would shift later buffers away from their ids.
        // After deleting id 2 of three, id 3 is still at index 2.
        c->buffers[ids[i] - 1].reset();
    }
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency)
{
    ALContextCall c;
    if (!c) return;
    ALBuffer* b = c->FindBuffer(id);
    // All checks come before the first change, so a refused call leaves the old samples in place.
    if (!b || size <= 0 || frequency < 1 || frequency > AL_MAX_FREQUENCY) return c.Fail(AL_INVALID_VALUE);
    if (!AcceptedFormat(format)) return c.Fail(AL_INVALID_ENUM);
    // The format check above must come first, since a value that is no format would give a frame
    // size of 0 to divide by. 16-bit stereo has 2 * 2 = 4 bytes a frame, so 1000 bytes make 250
    // frames and 1001 are refused.
    const uint32_t frameSize = static_cast<uint32_t>(AL_FormatBytes(format) * AL_FormatChannels(format));
    if (static_cast<uint32_t>(size) % frameSize != 0) return c.Fail(AL_INVALID_VALUE);
    if (b->flags & ALBuffer::kOwnsData) delete[] b->data;  // data handed over earlier goes with it
    // The new data counts as borrowed again until alBufferOwnData is called for it.
    b->flags &= ~ALBuffer::kOwnsData;
    b->data = static_cast<const uint8_t*>(data);
    b->size = static_cast<uint32_t>(size);
    b->format = format;
    b->frequency = frequency;
    b->frameSize = frameSize;
    b->length = b->size / frameSize;
    // Loop points are in frames and start out spanning the whole sample; new data drops any set
    // before.
    b->loopStart = 0;
    b->loopEnd = b->length;
}

void alBufferOwnData(uint32_t id)
{
    ALContextCall c;
    // Call this after alBufferData, which clears the flag.
    if (ALBuffer* b = c ? c->FindBuffer(id) : nullptr) b->flags |= ALBuffer::kOwnsData;
}

void alBufferSetName(uint32_t id, const char* name)
{
    ALContextCall c;
    if (ALBuffer* b = c ? c->FindBuffer(id) : nullptr) b->name = name ? name : "";
}

void alGetBufferi(uint32_t id, int32_t param, int32_t* value)
{
    ALContextCall c;
    if (!c) return;
    if (!value) return c.Fail(AL_INVALID_VALUE);
    const ALBuffer* b = c->FindBuffer(id);
    if (!b) return c.Fail(AL_INVALID_NAME);
    switch (param) {
        case AL_FREQUENCY: *value = b->frequency; return;
        case AL_BITS: *value = AL_FormatBytes(b->format) * 8; return;
        case AL_CHANNELS: *value = AL_FormatChannels(b->format); return;
        case AL_SIZE: *value = static_cast<int32_t>(b->size); return;
        // An unknown parameter leaves *value untouched.
        default: c.Fail(AL_INVALID_ENUM);
    }
}

bool alIsBuffer(uint32_t id)
{
    ALContextCall c;
    return c && c->FindBuffer(id) != nullptr;
}

uint32_t alBufferFromWaveImage(const uint8_t* image, uint32_t size)
{
    if (!image || size <= 3) return 0;
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    // 64 bits wide, so adding a chunk size near the 32-bit limit cannot wrap round.
    uint64_t pos = 12;
    // A chunk header takes 8 bytes; this test also keeps body within size, so the subtraction
    // below cannot go negative.
    while (pos + 8 <= size) {
        const uint8_t* tag = image + pos;
        const uint32_t chunkSize = U32(image + pos + 4);
        const uint64_t body = pos + 8;
        // The body must lie inside the image.
        if (chunkSize > size - body) return 0;
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            // The last field read, the bit depth, sits at bytes 14 and 15, hence the minimum of
            // 16.
            if (chunkSize < 16 || U16(image + body) != 1) return 0;  // integer PCM only
            channels = U16(image + body + 2);
            rate = U32(image + body + 4);
            bits = U16(image + body + 14);
            haveFormat = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            // The format chunk must come before the data, and the first data chunk ends the
            // search.
            if (!haveFormat || rate < 1 || rate > static_cast<uint32_t>(AL_MAX_FREQUENCY)) return 0;
            int32_t format;
            if (bits == 16 && channels == 1) format = AL_FORMAT_MONO16;
            else if (bits == 16 && channels == 2) format = AL_FORMAT_STEREO16;
            else if (bits == 8 && channels == 1) format = AL_FORMAT_MONO8;
            else if (bits == 8 && channels == 2) format = AL_FORMAT_STEREO8;
            else return 0;
            uint32_t id = 0;
            alGenBuffers(1, &id);
            if (alGetError() != 0 || id == 0) return 0;
            alBufferData(id, format, image + body, static_cast<int32_t>(std::min<uint32_t>(chunkSize, INT32_MAX)),
                         static_cast<int32_t>(rate));
            // Reached for an empty data chunk or one that ends in a partial frame, such as 5 bytes
            // of 16-bit mono; the new buffer is deleted again.
            if (alGetError() != 0) {
                alDeleteBuffers(1, &id);
                return 0;
            }
            return id;
        }
        // Chunks are padded to an even length: a 5-byte body at 20 puts the next chunk at 26.
        pos = body + chunkSize + (chunkSize & 1);
    }
    return 0;
}

// The audio debug displays: the AL source table and the sync-group view.
#include "audio/audio_debug.h"

#include "audio/al_records.h"
#include "audio/audio_state.h"
#include "audio/ogg_channels.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_stream.h"
#include "audio/ogg_sync_group.h"
#include "audio/sound.h"
#include "audio/value_fade.h"

namespace {

// Draws two diagnostic views through a table of drawing calls supplied by the overlay, and keeps
// the flags that select them. The setters store the flags in the shared audio state and pass them
// to an installed callback; the overlay later hands its flags back, and each set bit draws its
// view. The source view walks the AL context's sources, while the sync view copies the group's
// fields under its lock and then draws from the copies.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
// Colours run alpha, blue, green, red from the high byte down, so red is 0xFF0000FF and blue
// 0xFFFF0000.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kRowOutline = 0x0FF00000;
constexpr float kLeft = 10, kTop = 100;
// The step exceeds the width by 5, which leaves a 5-pixel gap between queue boxes.
constexpr float kBoxWidth = 100, kBoxStep = 105;

// Null until the overlay's owner installs one; the flags are stored in the audio state either way.
AudioDebugFlagSetter g_setFlags = nullptr;

// AL_INITIAL has no case because the source table skips those rows before asking for a colour.
uint32_t SourceRowColour(int32_t state)
{
    switch (state) {
        case AL_PAUSED: return 0xFF00FFFF;
        case AL_STOPPED: return kRed;
        default: return kWhite;
    }
}

}  // namespace

void AudioDebug_SetFlagSetter(AudioDebugFlagSetter setter) { g_setFlags = setter; }

void Audio_SetDebug(bool on)
{
    // Replaces the whole value, so switching the source table on or off also takes the sync-group
    // view away.
    g_Audio.debugFlags = on ? AUDIO_DEBUG_SOURCES : 0;
    if (g_setFlags) g_setFlags(g_Audio.debugFlags);
}

void Audio_SetSyncGroupDebug(int32_t group)
{
    // A group of -1 means no view and clears the source table's flag too; other values select the
    // sync view alone.
    g_Audio.debugFlags = group == -1 ? 0 : AUDIO_DEBUG_SYNC_GROUP;
    COggAudio::SetDebugSyncGroup(group);
    if (g_setFlags) g_setFlags(g_Audio.debugFlags);
}

int32_t Audio_GetDebugFlags() { return g_Audio.debugFlags; }

void AudioDebug_Draw(const AudioDebugCanvas& c)
{
    // Columns are sized in widths of the letter M, so the table follows whatever font the canvas
    // uses.
    const float w3 = static_cast<float>(c.textWidth("MMM", 3));
    const float w5 = static_cast<float>(c.textWidth("MMMMM", 5));
    const float w8 = static_cast<float>(c.textWidth("MMMMMMMM", 8));
    ALContextCall context;
    if (!context) return;
    const auto line = static_cast<float>(c.lineHeight);
    c.drawText(kLeft, kTop, kRowOutline, kWhite, "Audio Debug!");
    c.drawText(kLeft, kTop + line, kRowOutline, kWhite, "Active Sources");
    float y = kTop + 2 * line;
    for (const ALSource* s : context->sources) {
        if (s->state == AL_INITIAL) continue;
        const uint32_t colour = SourceRowColour(s->state);
        // Source ids start at 1 and voices at 0: id 1 is voice 0. An id of 0 would wrap to the
        // largest size_t and fail the size test below.
        const size_t voice = static_cast<size_t>(s->id) - 1;
        const bool active = voice < g_Audio.voices.size() && g_Audio.voices[voice]->inUse;
        // A source whose voice is not in use shows -1 and "none" for its buffer, though its queue
        // is still drawn.
        const ALBuffer* current = active ? s->buffer : nullptr;
        float x = kLeft;
        c.drawText(x, y, kRowOutline, colour, "%d", static_cast<int>(s->id));
        x += w3 + 10;
        c.drawText(x, y, kRowOutline, colour, "%d", current ? static_cast<int>(current->id) : -1);
        x += w3;
        c.drawText(x, y, kRowOutline, colour, "%d", s->buffersProcessed);
        x += w3;
        c.drawText(x, y, kRowOutline, colour, "%d", s->buffersQueued);
        x += w3;
        // Shows the gain as an integer in 65536ths: 0.5 appears as 32768.
        c.drawText(x, y, kRowOutline, colour, "%d", static_cast<int>(s->currentGain * 65536));
        x += w5;
        c.drawText(x, y, kRowOutline, colour, "%-10s", current && !current->name.empty() ? current->name.c_str() : "none");
        x += 2 * w8;
        c.drawText(x, y, kRowOutline, colour, "%08x", s->samplePosition);
        x += w8;
        for (const ALBuffer* b = s->queueHead; b; b = b->queueNext) {
            c.fillRect(x, y, kBoxWidth, line, colour);
            c.drawText(x + 40, y, 0, kBlue, "%d", static_cast<int>(b->id));
            // A buffer with a loop end is measured up to that point, otherwise over its full
            // length.
            const uint32_t end = b->loopEnd > 0 ? b->loopEnd : b->length;
            // Marks the play position in the current buffer's box: position 11025 with an end of
            // 44100 lands 25 pixels into the 100. The end > 0 test prevents a division by zero.
            if (b == s->buffer && end > 0) c.fillRect(x + static_cast<float>(s->samplePosition) * kBoxWidth / static_cast<float>(end), y, 1, line, kBlue);
            x += kBoxStep;
        }
        y += line;
    }
}

void COggAudio::DrawSyncGroupDebug(const AudioDebugCanvas& c)
{
    const OggAudioState& o = g_Audio.ogg;
    const int32_t index = o.debugSyncGroup;
    if (index == -1) return;
    const int count = static_cast<int>(o.syncGroups.size());
    OggSyncGroup* group = GetSyncGroup(index);
    // With no running group there is no source to query, so just the number of groups is shown.
    if (!group || !group->running) {
        c.drawText(kLeft, kTop, kBlack, kWhite, "Audio Sync Count %d", count);
        return;
    }
    const auto line = static_cast<float>(c.lineHeight);
    int32_t tracks, fails, format;
    int64_t syncLength;
    {
        // Copies the fields in a short scope, so the lock is not held during the AL queries and
        // the drawing below.
        MutexLock l(group->lock);
        tracks = group->trackCount;
        fails = group->fails;
        format = group->format;
        syncLength = group->syncLength;
    }
    c.drawText(kLeft, kTop, kBlack, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails", count, index, tracks, fails);
    const uint32_t source = group->source;
    const int32_t state = alGetSourceInt(source, AL_SOURCE_STATE);
    const int32_t queued = alGetSourceInt(source, AL_BUFFERS_QUEUED);
    const int32_t offset = alGetSourceInt(source, AL_SAMPLE_OFFSET);
    const int32_t channels = std::max(AL_FormatChannels(format), 1);
    float y = kTop + 2 * line;
    for (int32_t i = 0; i < queued; ++i) c.fillRect(kLeft + kBoxStep * static_cast<float>(i), y, kBoxWidth, line, kWhite);
    // The frame offset becomes bytes (2 per 16-bit sample, times the channels), and OGG_HALF_BYTES
    // bytes span one box width. In stereo, an offset of OGG_HALF_BYTES / 8 frames gives 50 pixels.
    if (queued > 0) c.fillRect(kLeft + static_cast<float>(offset) * kBoxWidth * 2 * static_cast<float>(channels) / OGG_HALF_BYTES, y, 1, line, kRed);
    c.drawText(kLeft, y, kBlack, kWhite, "%d buffers queued", queued);
    y += 2 * line;
    const bool known = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    for (int32_t i = 0; i < tracks; ++i) {
        cAudio_Sound* sound;
        int64_t length;
        {
            MutexLock l(group->lock);
            const SOggChannel& t = *group->tracks[static_cast<size_t>(i)];
            sound = t.pendingSound;
            length = t.length;
        }
        // A sample rate of 0 means the stream's details have not been read yet; they are fetched
        // here, outside the group's lock, before the line below prints them.
        if (sound && sound->sampleRate == 0) Ogg_EnsureSoundInfo(sound);
        uint32_t colour;
        switch (state) {
            case AL_INITIAL: colour = 0xFF00FFFF; break;
            case AL_PAUSED: colour = kBlue; break;
            case AL_STOPPED: colour = 0xFFFF00FF; break;
            // While playing, green means the track's sound has a gain above 0.01; red means it is
            // quieter or the track has no sound.
            default: colour = sound && ValueFade_Get(sound->gain) > 0.01f ? kGreen : kRed; break;
        }
        c.drawText(kLeft, y, kBlack, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", i,
                   sound ? sound->fileName.c_str() : "NULL", static_cast<long long>(known ? length : 0), sound ? sound->channels : 1,
                   sound ? sound->sampleRate : 44100, static_cast<long long>(length), static_cast<long long>(syncLength));
        y += line;
    }
}

void AudioDebug_DrawDisplays(const AudioDebugCanvas& canvas, int32_t overlayFlags)
{
    // The bits are tested separately, so flags of 0x30 draw both views.
    if (overlayFlags & AUDIO_DEBUG_SOURCES) AudioDebug_Draw(canvas);
    if (overlayFlags & AUDIO_DEBUG_SYNC_GROUP) COggAudio::DrawSyncGroupDebug(canvas);
}

#pragma once
// Buffer sounds and play queues: sounds made at run time from the raw PCM bytes of a buffer
// (data/buffer.h).
//
// A buffer sound (id 100000 + slot) plays bytes of its buffer in place: its AL buffer refers to
// them without copying, and the buffer's reference count stays raised by one while the sound lives,
// so that buffer_delete refuses the buffer until the sound is freed.
//
// A play queue (id 200000 + slot) is one voice onto which buffer sounds are queued back to back.
// Queueing gives the queue its voice; audio_play_sound with the queue id starts it, and buffers
// queued later join the running source. Each played buffer sound is freed and handed back by an
// Audio Playback event (Async 74) with "queue_id", "buffer_id" (the buffer it was made from) and
// "queue_shutdown" (1 when the queue was freed or its voice released, else 0).
//
// Format codes: 1 buffer_u8, 4 buffer_s16; channels 0 audio_mono, 1 audio_stereo, 2 audio_3d
// (played as mono). Everything here runs on the main thread.
#include <cstdint>

class CNoise;

// The buffer sound id, or -1 (a format other than 1 or 4, channels other than 0 to 2: runtime
// errors; no such buffer, a buffer_grow buffer, an empty one, offset + length past its used size,
// or data the AL layer refuses: a console line). The rate is held inside 8000 .. 48000, a negative
// offset counts as 0 and a length of 0 means the rest of the used bytes.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length, int32_t channels);
// 1 once the buffer sound is freed (its voices stopped at once, the buffer's reference count
// lowered); 0 when the id names none.
int32_t Audio_FreeBufferSound(int32_t id);

// The queue id, or -1 (channels other than 0 to 2, a format other than 1 or 4: runtime errors).
// The rate is held inside 1000 .. 48000.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// Makes a buffer sound of the queue's format, rate and channels and queues it on the queue's
// voice; the voice's id, or -1 (sound off, no such queue, no buffer sound, no free voice).
int32_t Audio_QueueBufferSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// 1 once the queue is freed: what is still queued comes back with "queue_shutdown" 1 and its voice
// stops; 0 when the id names none.
int32_t Audio_FreePlayQueue(int32_t queue);
// Takes every played buffer off the voice's source, frees its buffer sound and, when the voice
// plays a play queue, posts the Audio Playback event. Nothing without a voice.
void Audio_ReclaimQueueBuffers(CNoise* voice, int32_t queueId, bool shutdown);

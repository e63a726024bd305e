#pragma once
// Ogg channels, least form: what the audio core asks of the Ogg stream layer for compressed and
// streamed sounds. Until the stream channels land those sounds cannot play: a play on a channel
// fails and the rest does nothing. Decoding itself lives in audio/ogg_decoder.h.
#include "audio/ogg_decoder.h"

class CNoise;
class cAudio_Sound;

class COggAudio {
public:
    // Starts the sound on the voice's channel; -1 on failure (always, in this form).
    static int PlaySound(cAudio_Sound* sound, CNoise* voice, int syncGroup);
    static void StopChannel(CNoise* voice);
    static void PauseChannel(CNoise* voice);
    static void ResumeChannel(CNoise* voice);
    // The stream workers: `workers` threads over `sources` channels; their per-tick service (which
    // releases finished Ogg voices); their end.
    static void Init(int workers, int sources);
    static void Tick();
    static void Shutdown();
    // Whether the workers failed to start and streams are polled on the main thread.
    static bool PollsOnMainThread();
};

#pragma once
// Ogg channels, least form: what the audio core asks of the Ogg stream layer for compressed and
// streamed sounds. Until the Ogg decoder lands those sounds cannot play: a play on a channel
// fails, a sound decoded once at preparation gets no AL buffer, and the rest does nothing.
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

// Decodes a decompress-on-load sound into a new AL buffer; 0 when it cannot.
int DecompressOgg(cAudio_Sound* sound);

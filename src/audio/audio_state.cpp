// The audio subsystem's state record and its reset.
#include "audio/audio_state.h"

#include "audio/audio.h"
#include "audio/audio_effect.h"
#include "audio/ogg_stream.h"      // the worker record, for the state's constructor
#include "audio/ogg_sync_group.h"  // the group record, for the same
#include "platform/audio_device/audio_capture.h"
#include "platform/audio_device/audio_device.h"

// Defines the record shared by the audio code and resets it for a fresh start. Shutdown comes
// first, so that nothing still running uses the values and tables while they are put back.
AudioState g_Audio;

void Audio_ResetState()
{
    Audio_Shutdown();
    AudioState& a = g_Audio;
    a.noAudio = false;
    a.audioOption = true;
    a.running = false;
    a.al.current.store(nullptr);
    a.al.lastError.store(0);
    a.al.clock.store(nullptr);
    a.al.tickTime.store(0);
    a.al.lastMixTime.store(0);
    a.outputOverride.reset();
    a.captureOverride.reset();
    a.recordingDevices.clear();
    a.sourceCount = 128;
    a.voiceLimit = 127;
    a.sourceNames.clear();
    // Restarts voice numbering, so the ids handed out after a reset begin at the same value as in
    // a new process.
    a.nextVoiceId = AUDIO_VOICE_ID_BASE + 1;
    a.defaultMaxDistance = 100000.0f;
    a.defaultListenerMask = 1;
    a.falloffModel = 0;
    a.debugFlags = 0;
    Audio_FreeTables();
    {
        // The mixer reads the graph pointer under this lock; the inner scope releases it before
        // the remaining resets.
        AudioBusLock lock;
        a.busGraph.reset();
    }
    a.endOfPlayback.Reset();
    a.ogg.failThreadStarts = false;
    a.ogg.syncGroups.clear();
    a.ogg.debugSyncGroup = 0;
    a.ogg.syncGroupsByHand = false;
    AudioEffect_ResetPrototypes();
}

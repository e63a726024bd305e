// Video built-ins over the video layer: one player at a time, its state, volume and loop, the
// start and end events, and the frame handed to scripts.
#include <string>

#include "core/array.h"
#include "core/console.h"
#include "core/rvalue.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "data/file_paths.h"
#include "platform/video/video.h"
#include "script/arguments.h"
#include "shell/platform_builtins.h"
#include "shell/shell_state.h"

namespace {

// Script calls and a periodic update share one VideoState in g_Shell. The built-ins act on the
// player at once or leave a request in that state, and Video_Update carries the requests out. A
// script close and a natural end both pass through VIDEO_END_REQUESTED, so closing the player and
// posting "video_end" happen in one place. The player object outlives its video: a finished one is
// kept and opened again by the next video_open.
constexpr int32_t kAsyncSocial = 70;  // the subtype the start and end events are posted with

VideoState& Video() { return g_Shell.platform.video; }

// Tests only that a player object exists. It stays true after the end, since Video_Update closes
// the player without freeing it.
bool Current() { return Video().player != nullptr; }

// The map is not destroyed here: it belongs to the event and goes once the handlers have run.
void PostEvent(const char* type) { Async_PostEvent(DsMap_CreateWithEntries({{"type", 0, type}}), kAsyncSocial); }

void ApplyVolume()
{
    VideoState& v = Video();
    // Two volumes are kept so that the player is called only on a change; Video_Update can
    // therefore run this each time.
    if (!v.player || v.requestedVolume == v.appliedVolume) return;
    v.appliedVolume = v.requestedVolume;
    v.player->SetVolume(v.requestedVolume);
}

// Whatever result held is released before it becomes a new array.
void Triple(RValue& result, double a, double b, double c)
{
    RValue_Destroy(&result);
    RValue_SetNewArray(&result, nullptr);
    RValue_AssignReal(Array_GetWriteSlot(&result, 0), a);
    RValue_AssignReal(Array_GetWriteSlot(&result, 1), b);
    RValue_AssignReal(Array_GetWriteSlot(&result, 2), c);
}

}  // namespace

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    VideoState& v = Video();
    const char* name = Arg_GetString(argc, args, 0);
    // A name that is not in the game folder reaches the player unchanged.
    const std::string path = File_ExistsInGameFolder(name) ? LoadSave_GetBundlePath(name) : std::string(name);
    // A requested end still counts as busy: after video_close a new open is refused until
    // Video_Update has finished the old video.
    if (v.player && v.state != VIDEO_FINISHED) {
        ErrorConsole->Output("Please close video player before attempting to play a new one\n");
        return;
    }
    if (!v.player) v.player = VideoBackend_CreateNull();
    // -1 differs from the requested 1, so the next ApplyVolume passes the volume on to the newly
    // opened player.
    v.appliedVolume = -1;
    v.requestedVolume = 1;
    v.loop = false;
    if (!v.player->Open(path)) {
        ErrorConsole->Output("Video player being freed\n");
        // Freeing the player lets the next video_open start from nothing instead of meeting the
        // busy test.
        v.player.reset();
        v.state = VIDEO_NONE;
        return;
    }
    v.state = VIDEO_PLAYING;
    PostEvent("video_start");
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, 0.0);
    // Only a request; Video_Update closes the player and posts the event.
    if (Current()) Video().state = VIDEO_END_REQUESTED;
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    VideoState& v = Video();
    // The order matters: LatestFrame is asked only of a player that exists and has not finished.
    // The first array entry tells scripts the outcome, 0 with a frame and -1 without.
    if (!v.player || v.state == VIDEO_FINISHED || !v.player->LatestFrame(&v.frame)) {
        v.frame.clear();
        Triple(result, -1, -1, -1);
        return;
    }
    // The frame waits in v.frame for the surface the surfaces code makes of it; there is none yet.
    Triple(result, 0, -1, -1);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    VideoState& v = Video();
    const double volume = Arg_GetReal(argc, args, 0);
    // Without a player the value is dropped, so a volume cannot be set ahead of video_open, which
    // starts at 1.
    if (!v.player || volume == v.appliedVolume) return;
    v.requestedVolume = volume;
    ApplyVolume();
}

void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, 0.0);
    VideoState& v = Video();
    if (!v.player) return;
    v.player->Pause();
    // While paused, Video_Update does not ask the player whether it has ended.
    v.state = VIDEO_PAUSED;
}

void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, 0.0);
    VideoState& v = Video();
    if (!v.player) return;
    v.player->Resume();
    v.state = VIDEO_PLAYING;
}

void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    // The threshold makes 1 switch looping on, while 0 and 0.5 switch it off.
    if (Current()) Video().loop = Arg_GetReal(argc, args, 0) > 0.5;
}

void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, 0.0);
    VideoState& v = Video();
    if (!v.player) return;
    // The fraction is cut off: 1500.9 seeks to 1500.
    if (!v.player->SeekTo(static_cast<int64_t>(Arg_GetReal(argc, args, 0)))) ErrorConsole->Output("Error seeking video (No capability)\n");
}

void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Current() ? static_cast<double>(Video().player->DurationMs()) : 0.0);
}

void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Current() ? static_cast<double>(Video().player->PositionMs()) : 0.0);
}

void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const VideoState& v = Video();
    double status = 0;
    // 0 covers no player, a requested end and a finished video alike.
    if (v.player) status = v.state == VIDEO_OPENING ? 1 : v.state == VIDEO_PLAYING ? 2 : v.state == VIDEO_PAUSED ? 3 : 0;
    RValue_AssignReal(&result, status);
}

void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_AssignReal(&result, 0.0); }

void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_AssignReal(&result, Current() && Video().loop ? 1.0 : 0.0);
}

void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Asks the player itself, not the requested value; 1 matches the volume a new video starts
    // with.
    RValue_AssignReal(&result, Current() ? Video().player->Volume() : 1.0);
}

void Video_Update()
{
    VideoState& v = Video();
    if (!v.player) return;
    ApplyVolume();
    if (v.state == VIDEO_PLAYING && v.player->Ended()) {
        // A looping video stays in VIDEO_PLAYING and posts no event when it starts over.
        if (v.loop) v.player->SeekTo(0);
        else v.state = VIDEO_END_REQUESTED;
    }
    // Tested after the end check, so a video that ends goes from playing to finished within one
    // call. Leaving this state at once keeps a single request from closing twice.
    if (v.state == VIDEO_END_REQUESTED) {
        v.player->Close();
        v.state = VIDEO_FINISHED;
        v.frame.clear();
        PostEvent("video_end");
    }
}

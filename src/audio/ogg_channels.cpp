// Ogg channels, least form: compressed and streamed sounds do not play yet.
#include "audio/ogg_channels.h"

int COggAudio::PlaySound(cAudio_Sound*, CNoise*, int) { return -1; }
void COggAudio::StopChannel(CNoise*) {}
void COggAudio::PauseChannel(CNoise*) {}
void COggAudio::ResumeChannel(CNoise*) {}
void COggAudio::Init(int, int) {}
void COggAudio::Tick() {}
void COggAudio::Shutdown() {}
bool COggAudio::PollsOnMainThread() { return false; }

#pragma once
// Source spatialisation and speaker panning: for each playing source, once per mixing block, the
// gain of every output position and the doppler pitch factor, from the source's and the listener's
// 3-D state: distance attenuation by the source's distance model, the sound cone, the gain limits,
// the listener gain, doppler, and constant-power panning through a 512-entry table built once per
// device from the speaker arrangement of its format.
//
// Arrangements (angles in degrees clockwise from straight ahead; the low-frequency channel is never
// panned): mono front centre; stereo front left -90, front right 90; quad back left -135, front left
// -45, front right 45, back right 135; 5.1 back left -110, front left -30, front centre 0, front
// right 30, back right 110; 6.1 side left -90, front left -30, front centre 0, front right 30, side
// right 90, back centre 180; 7.1 back left -150, side left -90, front left -30, front centre 0,
// front right 30, side right 90, back right 150.
#include <cstdint>

#include "audio/al_records.h"

// Sets the device's gain channel count and speaker arrangement for its format, fills the panning
// table, then writes the device's output channel list (ALCdevice_ChannelMap).
void BuildPanningTable(ALCdevice* device);
// The speaker of each output position of the device's format.
void ALCdevice_ChannelMap(ALCdevice* device);
// The table entry of a direction: 0 ahead, 128 right, 256 behind, 384 left.
int32_t PanTablePosition(float re, float im);
// The spatial result of one source for a gain (the mixer passes the source's target gain); with
// `pan` false every output position gets the whole gain.
void SpatialiseSource(const ALSource* source, const AudioContext* context, const ALCdevice* device, float gain, SpatialResult* result,
                      bool pan);
// SpatialiseSource for the mixer's blocks: when every input it reads (of the source, the listener,
// the device's format, the gain and `pan`) has the same bits as at the source's last call, the
// last result again without the maths, which would give it again.
void SpatialiseSourceAgain(ALSource* source, const AudioContext* context, const ALCdevice* device, float gain, SpatialResult* result,
                           bool pan);

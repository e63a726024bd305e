#pragma once
// Sequence playback, the parts that need nothing of the world: advancing a head by the sequence's
// speed, wrapping it by the loop mode, and queueing the message and moment keys the head crossed
// (raised by the world's sequence stage, world/sequences/sequence_player.h). Positions, lengths and speeds
// are 32-bit floats in sequence frames.
//
// Main thread only.
#include <cstdint>

#include "anim/sequence.h"

// The head after one step: speedScale x direction x (the speed per step: the playback speed, or
// for frames per second the speed / fps) + the head, in float arithmetic.
float Sequence_AdvanceHead(const CSequence* sequence, float head, float speedScale, float direction, double fps);
// Applies the loop mode: once clamps at the ends (finishing when the head moved towards the end it
// reached), loop wraps into [0, length), ping-pong reflects and turns the direction.
void Sequence_WrapHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);

// Queue the message (with the element id) and moment keys the instance's last advance crossed.
void SequenceInstance_CollectSequenceMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void SequenceInstance_CollectMoments(CSequenceInstance* instance, CSequence* sequence, double fps);
// Queue the message keys of a sprite's sequence crossed from `from` to `to` (id: what the events
// report as "element_id").
void Sequence_CollectMessageEvents(CSequence* sequence, int64_t id, double fps, float speedScale, float direction, float from, float to);

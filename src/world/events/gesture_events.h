#pragma once
// Gesture events on instances: what the gesture manager of the input layer (input/gesture.h) asks
// of the world, installed into it at start-up (World_InstallHooks).
//
// - Which instances a gesture goes to: those under its window point, mapped to the room through
//   the window-to-room mapping, whose objects have the event and whose precise collision test
//   holds there.
// - The dispatch of one queued event: event_data holds its map meanwhile; first the local event
//   (13, kind) on the instances chosen when the gesture began, in their order, then the global
//   event (13, 64 + kind) on every instance that has it. Instances that are gone, inactive, being
//   destroyed or were made after the dispatch began are skipped.
#include <cstdint>
#include <vector>

// Appends to the list the ids of the instances under the window point whose objects have the
// local gesture event `subtype` (without append the list is emptied first; with it an id already in
// the list is not added again).
void Gesture_CollectInstances(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append);
// One queued event, local then global, with event_data set to its map.
void Gesture_DispatchEvent(int32_t kind, int32_t map, const std::vector<int32_t>& instances);
// The objects that have any gesture event, local or global, own or inherited.
int32_t Gesture_CountObjects();
// Installs the above, with the view, room and GUI mappings of world/views/window_mapping.h.
void Gesture_InstallWorld();

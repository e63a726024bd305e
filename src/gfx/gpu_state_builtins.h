#pragma once
// The gpu_* built-ins over the render-state store (render_state.h): setters and getters of every
// render and sampler state (sampler variants for all 8 stages or, with _ext, one stage; a stage
// outside 0..7 is ignored without a message), gpu_push_state and gpu_pop_state, and gpu_get_state
// and gpu_set_state, which copy the 18 keyed render states and the 10 sampler states of every stage
// ("magfilter0" .. "mipenable7") into and out of a ds map. Registered by the "3D" family in
// version-2 games, between the matrix stack and the lights.
void GR_RegisterGpuStateBuiltins();

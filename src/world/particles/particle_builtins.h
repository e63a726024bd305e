#pragma once
// The particle built-ins: part_type_*, particle_get_info, part_system_*, part_particles_*,
// part_emitter_* and effect_*. The three layer rows of the systems are registered only with
// layered game data.
void Particle_RegisterFunctions();

#pragma once
// The physics built-ins: the room's world, fixture definitions and binding, bodies, joints and
// physics particles, registered in that order by Physics_RegisterFunctions (the "Physics.."
// stage of the built-in registration).
void Physics_RegisterFunctions();

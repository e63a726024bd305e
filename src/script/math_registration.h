#pragma once
// The maths family's registration: the 177 rows of the maths, random, array, string, type, method
// and weak-reference built-ins, added in their fixed order (their function indices) by the "Math.."
// stage of the registration driver.

void Math_RegisterFunctions();

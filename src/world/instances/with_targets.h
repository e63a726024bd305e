#pragma once
// The instances a with statement visits for the number targets that name instances, installed as
// the with iterator's resolver (script/with.h).
#include <cstdint>

class CInstance;
struct WithIterator;

// -3: every live instance of the current room; an object index: its live instances and the live
// deferred entries of its descendants, each once; an instance id: that instance when it is live.
int32_t WithTargets_Begin(WithIterator* it, CInstance** self, int32_t target);

// The with-list that collects an object's instances: an instance appended again moves to the
// tail. AppendTest also tells whether it was on the list before.
void WithList_Append(CInstance* inst);
bool WithList_AppendTest(CInstance* inst);

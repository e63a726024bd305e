#pragma once
// The array built-ins (registered by Math_RegisterFunctions): creation, element access and in-place
// editing (script/array_builtins.cpp), walks, searches, callbacks and set operations
// (script/array_walk_builtins.cpp) and the sort (script/array_sort.cpp).
//
// Array arguments are read with the array reader (write access for the in-place forms, which
// change the array object itself: every holder sees the change, no copy-on-write copy is made).
// Callbacks are read with the method reader and called with the caller's self and other; elements
// handed to them are counted copies, so a callback may edit the array it walks. Walks re-check the
// length at every step.
#include "script/builtins.h"  // BuiltinFunction_t

BuiltinFunction_t F_ArrayLength, F_ArrayLength2D, F_ArrayHeight2D, F_ArrayGet, F_ArraySet, F_ArraySetPre, F_ArraySetPost, F_ArrayGet2D,
    F_ArraySet2D, F_ArraySet2DPre, F_ArraySet2DPost, F_ArraySetOwner, F_ArrayEquals, F_ArrayCreate, F_ArrayCreateExt, F_ArrayCopy,
    F_ArrayResize, F_ArrayPush, F_ArrayPop, F_ArrayShift, F_ArrayInsert, F_ArrayDelete, F_ArrayFirst, F_ArrayLast, F_ArraySort,
    F_ArrayShuffle, F_ArrayShuffleExt, F_ArrayReverse, F_ArrayReverseExt, F_ArrayFindIndex, F_ArrayGetIndex, F_ArrayContains,
    F_ArrayContainsExt, F_ArrayAny, F_ArrayAll, F_ArrayForeach, F_ArrayReduce, F_ArrayFilter, F_ArrayFilterExt, F_ArrayMap, F_ArrayMapExt,
    F_ArrayCopyWhile, F_ArrayUnique, F_ArrayUniqueExt, F_ArrayConcat, F_ArrayUnion, F_ArrayIntersection;

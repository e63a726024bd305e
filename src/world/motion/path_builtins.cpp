// The path built-ins: read the arguments, look the path up, call one path operation, return.
#include "world/motion/path_builtins.h"

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/arguments.h"
#include "script/error.h"
#include "world/motion/path.h"
#include "world/motion/path_instance.h"

namespace {

// Whatever the result held is destroyed before the number is written, so built-ins can pass it in
// any initialised state.
void Real(RValue& result, double v)
{
    RValue_Destroy(&result);
    RValue_FromReal(&result, v);
}

// Null when argument 0 names no path, so callers must test it; Query and Edit do that for the
// built-ins below.
CPath* PathArg(int argc, RValue* args) { return Path_Get(Arg_GetInt32(argc, args, 0)); }

// A query of the path of argument 0: `none` without one.
template <class F>
void Query(RValue& result, int argc, RValue* args, double none, F read)
{
    // The reader runs only on an existing path and so can take a reference. Its int or float
    // result widens to double, the type of `none`, so one template serves both.
    const CPath* p = PathArg(argc, args);
    Real(result, p ? read(*p) : none);
}

// An edit of the path of argument 0 (nothing without one).
template <class F>
void Edit(int argc, RValue* args, F edit)
{
    // A missing path is passed over silently, with no message. The edit reads its own arguments,
    // so those are fetched only once the path is found. CPath recomputes inside each edit, hence
    // no Compute call here.
    if (CPath* p = PathArg(argc, args)) edit(*p);
}

float F32(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
int32_t I32(int argc, RValue* args, int i) { return Arg_GetInt32(argc, args, i); }

}  // namespace

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Path_Add()); }

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t source = I32(argc, args, 0);
    // Tested up front because Path_Duplicate would answer -1 for a missing source, while the
    // script gets a message and 0.
    if (!Path_Exists(source)) {
        Error_Report("Trying to duplicate non-existing path.");
        Real(result, 0);
        return;
    }
    Real(result, Path_Duplicate(source));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 0 is the destination and argument 1 the source. Assigning a path to itself also
    // gives false, so this message then follows the one Path_Assign reports itself.
    if (!Path_Assign(I32(argc, args, 0), I32(argc, args, 1))) Error_Report("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both paths are looked up before anything changes, and the destination is tested first: with
    // both missing, only its message appears. The same index twice is allowed and doubles the
    // point list.
    CPath* destination = Path_Get(I32(argc, args, 0));
    const CPath* source = Path_Get(I32(argc, args, 1));
    if (!destination) Error_Report("Appending to non-existing path.");
    else if (!source) Error_Report("Appending a non-existing path.");
    else destination->Append(source);
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = I32(argc, args, 0);
    if (!Path_Exists(index)) {
        Error_Report("Trying to delete non-existing path.");
        Real(result, 0);
        return;
    }
    Real(result, Path_Delete(index) ? 1 : 0);
}

void F_PathExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Path_Exists(I32(argc, args, 0)) ? 1 : 0); }
void F_PathGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // No existence test is needed: Path_GetName answers "<undefined>" for an index that is no
    // path.
    RValue_SetString(&result, Path_GetName(I32(argc, args, 0)));
}

void F_PathGetLength(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing path gives -1, which stays distinct from the 0 of a path without points.
    Query(r, argc, args, -1, [](const CPath& p) { return p.GetLength(); });
}
void F_PathGetKind(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, -1, [](const CPath& p) { return p.GetKind(); });
}
void F_PathGetClosed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing path reads as 0, the same as an open one, unlike the -1 of the neighbouring
    // queries.
    Query(r, argc, args, 0, [](const CPath& p) { return p.IsClosed() ? 1 : 0; });
}
void F_PathGetPrecision(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Query(r, argc, args, -1, [](const CPath& p) { return p.GetPrecision(); });
}
void F_PathGetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Counts the control points the script edits, not the computed points the path is followed
    // along.
    Query(r, argc, args, -1, [](const CPath& p) { return p.GetNumberOfPoints(); });
}

namespace {
// Control point n of the path, or `bad` for a number outside the points.
template <float PathPoint::*Field>
void PointQuery(RValue& r, int argc, RValue* args, double bad)
{
    const int32_t n = I32(argc, args, 1);
    // Two fallbacks apply: -1 when there is no path, `bad` when the path exists but n lies outside
    // it. With 3 points, n = 2 reads the last one and n = 3 gives `bad`.
    Query(r, argc, args, -1,
          [n, bad](const CPath& p) { return n >= 0 && n < p.GetNumberOfPoints() ? static_cast<double>(p.GetPoint(n).*Field) : bad; });
}
}  // namespace

void F_PathGetPointX(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PointQuery<&PathPoint::x>(r, argc, args, 0); }
void F_PathGetPointY(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PointQuery<&PathPoint::y>(r, argc, args, 0); }
// The fallback is 1 here and 0 for x and y, matching the point that CPath::GetPoint gives for a
// bad number.
void F_PathGetPointSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { PointQuery<&PathPoint::speed>(r, argc, args, 1); }

void F_PathGetX(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const float t = F32(argc, args, 1);
    // The fraction is passed on unclamped because GetPosition limits it: 1.5 reads the end of the
    // path and -0.5 its start.
    Query(r, argc, args, -1, [t](const CPath& p) { return p.GetXAt(t); });
}
void F_PathGetY(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const float t = F32(argc, args, 1);
    Query(r, argc, args, -1, [t](const CPath& p) { return p.GetYAt(t); });
}
void F_PathGetSpeed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const float t = F32(argc, args, 1);
    // An existing path without computed points answers 100, the unchanged speed; only a missing
    // path gives -1.
    Query(r, argc, args, -1, [t](const CPath& p) { return p.GetSpeedAt(t); });
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [&](CPath& p) { p.SetKind(I32(argc, args, 1)); });
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [&](CPath& p) { p.SetClosed(Arg_GetBool(argc, args, 1)); });
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Out-of-range values are clamped by the setter: 12 becomes 8 and -3 becomes 0.
    Edit(argc, args, [&](CPath& p) { p.SetPrecision(I32(argc, args, 1)); });
}
void F_PathAddPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index that AddPoint returns is dropped; the new point is the last one, at the point
    // count minus 1.
    Edit(argc, args, [&](CPath& p) { p.AddPoint(F32(argc, args, 1), F32(argc, args, 2), F32(argc, args, 3)); });
}
void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // With 3 points, n = 3 appends, while n = 4 or n = -1 leaves the path as it was.
    Edit(argc, args, [&](CPath& p) { p.InsertPoint(I32(argc, args, 1), F32(argc, args, 2), F32(argc, args, 3), F32(argc, args, 4)); });
}
void F_PathChangePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // x, y and speed are all replaced, so a caller changing just one must pass the other two
    // again.
    Edit(argc, args, [&](CPath& p) { p.ChangePoint(I32(argc, args, 1), F32(argc, args, 2), F32(argc, args, 3), F32(argc, args, 4)); });
}
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Later points move down by one, so a script deleting several by number should go from the
    // highest to the lowest.
    Edit(argc, args, [&](CPath& p) { p.DeletePoint(I32(argc, args, 1)); });
}
void F_PathClearPoints(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [](CPath& p) { p.Clear(); });
}
void F_PathReverse(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [](CPath& p) { p.Reverse(); });
}
void F_PathMirror(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [](CPath& p) { p.Mirror(); });
}
void F_PathFlip(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [](CPath& p) { p.Flip(); });
}
void F_PathRotate(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [&](CPath& p) { p.Rotate(F32(argc, args, 1)); });
}
void F_PathRescale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [&](CPath& p) { p.Rescale(F32(argc, args, 1), F32(argc, args, 2)); });
}
void F_PathShift(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Edit(argc, args, [&](CPath& p) { p.Shift(F32(argc, args, 1), F32(argc, args, 2)); });
}

void F_PathStart(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (!self) return;
    // Scale 1 and orientation 0 are fixed here, and the absolute flag is inverted into `relative`.
    // Arguments 5, 4, 1, true start path 5 at speed 4, not relative, with end action 1.
    PathFollow_StartInstance(self, I32(argc, args, 0), F32(argc, args, 1), 1, 0, !Arg_GetBool(argc, args, 3), I32(argc, args, 2));
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // Only the -1 matters: PathFollow_Start stores a negative index and returns before it reads
    // the other values, so the old speed, scale and origin stay and the instance does not move.
    if (self) PathFollow_StartInstance(self, -1, 0, 1, 0, false, 0);
}

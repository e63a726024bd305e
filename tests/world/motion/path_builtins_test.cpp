// The path built-ins: making, editing and querying paths with their defaults for missing paths and
// bad point numbers and their reports, and starting and ending a path on an instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_capture.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/motion/path.h"
#include "world/motion/path_builtins.h"

namespace path_builtins_test {

using Routine = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Runs a built-in the way a script call would, with every argument a real number and the same
// instance passed as both self and other. A result that is not a real comes back as -12345, a
// value no test expects, so a wrong result kind fails the comparison. Routines called only for
// their effect have their result dropped.
double Call(Routine f, std::vector<double> numbers, CInstance* self = nullptr)
{
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_FromReal(&args[i], numbers[i]);
    Value result;
    f(result.v, self, self, static_cast<int>(args.size()), args.data());
    return RValue_GetKind(result.p()) == KIND_REAL ? result->real : -12345;
}

class PathBuiltinsTest : public ::testing::Test {
protected:
    void TearDown() override { Path_FreeAll(); }
};

// The steps build on each other: each expectation depends on the edits before it, so moving a line
// changes the numbers further down.
TEST_F(PathBuiltinsTest, BuildEditAndQuery)
{
    const double p = Call(F_PathAdd, {});
    Call(F_PathAddPoint, {p, 0, 0, 100});
    Call(F_PathAddPoint, {p, 100, 0, 50});
    // Inserting at 1 pushes (100, 0) from point 1 to point 2, which is why speed 50 is then read
    // from point 2.
    Call(F_PathInsertPoint, {p, 1, 50, 50, 100});
    EXPECT_EQ(Call(F_PathGetNumber, {p}), 3);
    EXPECT_EQ(Call(F_PathGetPointX, {p, 1}), 50);
    EXPECT_EQ(Call(F_PathGetPointSpeed, {p, 2}), 50);
    // The defaults differ by cause: a bad point number on a real path gives speed 1 and coordinate
    // 0, while a missing path gives -1 for a coordinate or kind and 0 for closed.
    EXPECT_EQ(Call(F_PathGetPointSpeed, {p, 99}), 1) << "a bad point number";
    EXPECT_EQ(Call(F_PathGetPointX, {p, -1}), 0);
    EXPECT_EQ(Call(F_PathGetPointX, {999999, 0}), -1) << "no path";
    EXPECT_EQ(Call(F_PathGetKind, {999999}), -1);
    EXPECT_EQ(Call(F_PathGetClosed, {999999}), 0);
    Call(F_PathSetClosed, {p, 0.4});
    EXPECT_EQ(Call(F_PathGetClosed, {p}), 0) << "0.4 counts as false";
    Call(F_PathSetClosed, {p, 1});
    EXPECT_EQ(Call(F_PathGetClosed, {p}), 1);
    // The path must be open for the next checks. Its two segments are each sqrt(50 * 50 * 2),
    // about 70.71; closing it would add another 100 and make position 1 land back on the first
    // point.
    Call(F_PathSetClosed, {p, 0});
    EXPECT_NEAR(Call(F_PathGetLength, {p}), 2 * std::sqrt(50.0 * 50 * 2), 1e-3);
    EXPECT_EQ(Call(F_PathGetX, {p, 0}), 0);
    EXPECT_EQ(Call(F_PathGetX, {p, 1}), 100);
    // The shift moves the end points to (10, 5) and (110, 5), so after the reversal point 0 has x
    // 110.
    Call(F_PathShift, {p, 10, 5});
    EXPECT_EQ(Call(F_PathGetPointY, {p, 0}), 5);
    Call(F_PathReverse, {p});
    EXPECT_EQ(Call(F_PathGetPointX, {p, 0}), 110);
    Call(F_PathAppend, {p, p});
    EXPECT_EQ(Call(F_PathGetNumber, {p}), 6) << "appending a path to itself doubles it";
    Call(F_PathDeletePoint, {p, 0});
    EXPECT_EQ(Call(F_PathGetNumber, {p}), 5);
    Call(F_PathClearPoints, {p});
    EXPECT_EQ(Call(F_PathGetNumber, {p}), 0);
}

// One path is deleted and the other kept, so that each side of an append can be the missing one
// and the two reports can be told apart.
TEST_F(PathBuiltinsTest, MissingPathsAreReported)
{
    const double p = Call(F_PathAdd, {});
    const double other = Call(F_PathAdd, {});
    ErrorScope errors(false);
    EXPECT_EQ(Call(F_PathDelete, {p}), 1);
    EXPECT_EQ(Call(F_PathExists, {p}), 0);
    EXPECT_EQ(Call(F_PathDelete, {p}), 0);
    EXPECT_NE(errors.Take().find("Trying to delete non-existing path."), std::string::npos);
    // The built-in answers 0 here, although Path_Duplicate itself returns -1 for a missing path.
    EXPECT_EQ(Call(F_PathDuplicate, {p}), 0);
    EXPECT_NE(errors.Take().find("Trying to duplicate non-existing path."), std::string::npos);
    Call(F_PathAppend, {p, other});
    EXPECT_NE(errors.Take().find("Appending to non-existing path."), std::string::npos);
    Call(F_PathAppend, {other, p});
    EXPECT_NE(errors.Take().find("Appending a non-existing path."), std::string::npos);
    Call(F_PathAssign, {other, other});
    EXPECT_NE(errors.Take().find("Can not assign a path to itself"), std::string::npos);
}

TEST_F(PathBuiltinsTest, StartAndEndOnTheCallingInstance)
{
    FakeWorld world;
    CInstance* inst = world.AddInstance(world.AddObject("o_walker"));
    inst->SetPosition(300, 300);
    const double p = Call(F_PathAdd, {});
    Call(F_PathAddPoint, {p, 0, 0, 100});
    Call(F_PathAddPoint, {p, 100, 0, 100});
    // The arguments are path, speed, end action and an absolute flag. With the flag 0 the path is
    // laid from the instance's own position, so x stays 300 even though the path's first point is
    // at 0.
    Call(F_PathStart, {p, 4, 1, 0}, inst);  // relative: the instance stays where it is
    EXPECT_EQ(inst->GetPathIndex(), static_cast<int32_t>(p));
    EXPECT_FLOAT_EQ(inst->path_timeline->path_speed, 4);
    EXPECT_EQ(inst->path_timeline->path_endaction, 1);
    EXPECT_FLOAT_EQ(inst->x, 300);
    // Ending takes no arguments: it acts on the calling instance and sets its path index to -1.
    Call(F_PathEnd, {}, inst);
    EXPECT_EQ(inst->GetPathIndex(), -1);
}

}  // namespace path_builtins_test

// Cameras and the camera table: matrices of known views and what Apply reports, following with
// borders, speeds and the room clamp, hooks and their collector proxy, ids and their reuse, room
// start and end, and the camera block of a saved game. Views: legacy and camera views before
// drawing, the rectangle cache, the draw camera and the render size.
#include <gtest/gtest.h>

#include <cmath>

#include "core/gc.h"
#include "core/matrix.h"
#include "data/buffer.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/view_state.h"
#include "script/calls.h"
#include "shell/game_file.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/views/view.h"

namespace camera_test {

void ExpectMatrixNear(const Matrix4& m, std::initializer_list<std::pair<int, float>> elements)
{
    for (auto [k, v] : elements) EXPECT_NEAR(m[k], v, 1e-6f * std::max(1.0f, std::fabs(v))) << "element " << k;
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_BuiltinRoom = BuiltinRoomState{};
        g_BuiltinRoom.width = 1000;
        g_BuiltinRoom.height = 800;
        g_CameraManager.DestroyAll();
        g_CameraManager.SetFirstFreeHint(0);
        g_DrawCameraId = -1;
    }
    void TearDown() override
    {
        g_CameraManager.DestroyAll();
        g_BuiltinRoom = BuiltinRoomState{};
    }
    FakeWorld world;
};

// ---- matrices --------------------------------------------------------------------------------

TEST(MatrixTest, InvertAndMultiply)
{
    Matrix4 m = Matrix_Multiply(Matrix_BuildRotationZ(30), Matrix_BuildOrtho(640, 360, 0, 32000));
    m[12] = 5, m[13] = -7;
    Matrix4 inv = m;
    ASSERT_TRUE(Matrix_Invert(inv));
    const Matrix4 id = Matrix_Multiply(m, inv);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(id[k], Matrix4::Identity()[k], 1e-3f) << k;
    Matrix4 singular{};
    EXPECT_FALSE(Matrix_Invert(singular));
    // Degenerate builders give the identity, never NaN.
    EXPECT_EQ(Matrix_BuildOrtho(0, 360, 0, 32000), Matrix4::Identity());
    EXPECT_EQ(Matrix_BuildPerspective(1, 0, 1, 32000), Matrix4::Identity());
    EXPECT_EQ(Matrix_BuildLookAt({1, 2, 0}, {1, 2, 0}, {0, 1, 0}), Matrix4::Identity());
}

TEST_F(CameraTest, OrthographicViewsAndWhatApplyReports)
{
    struct Case {
        float x, y, w, h, angle;
        float area[5];  // x, y, width, height, angle
    };
    const Case cases[] = {
        {0, 0, 640, 360, 0, {0, 0, 640, 360, 0}},
        {100, 50, 320, 240, 0, {100, 50, 320, 240, 0}},
        // Rotated: the same rectangle; the reported angle comes from the clip-space y axis.
        {0, 0, 640, 360, 90, {0, 0, 640, 360, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " angle " << c.angle);
        CCamera cam;
        cam.SetViewX(c.x), cam.SetViewY(c.y), cam.SetViewWidth(c.w), cam.SetViewHeight(c.h), cam.SetViewAngle(c.angle);
        cam.SetDirty(true);
        cam.Apply();
        EXPECT_FALSE(cam.IsDirty());
        EXPECT_TRUE(cam.Is2D());
        const float cx = c.x + c.w / 2, cy = c.y + c.h / 2;
        ExpectMatrixNear(cam.GetInvViewMat(), {{12, cx}, {13, cy}});
        ExpectMatrixNear(cam.GetProjMat(), {{0, 2 / c.w}, {5, 2 / c.h}, {10, 1 / 32000.0f}, {14, 0}, {15, 1}});
        EXPECT_NEAR(GR_ViewArea.x, c.area[0], 1e-3);
        EXPECT_NEAR(GR_ViewArea.y, c.area[1], 1e-3);
        EXPECT_NEAR(GR_ViewArea.width, c.area[2], 1e-3);
        EXPECT_NEAR(GR_ViewArea.height, c.area[3], 1e-3);
        EXPECT_NEAR(GR_ViewArea.angle, c.area[4], 1e-3);
        // The renderer gets the projection with its second column negated; the camera keeps its own.
        EXPECT_FLOAT_EQ(GR_Matrix_Get(GR_MATRIX_PROJECTION)[5], -2 / c.h);
        EXPECT_EQ(GR_Matrix_Get(GR_MATRIX_VIEW), cam.GetViewMat());
    }
}

TEST_F(CameraTest, KnownViewMatrixAndCulling)
{
    CCamera cam;
    cam.SetViewWidth(640), cam.SetViewHeight(360);
    cam.BuildOrtho(320, 180);
    ExpectMatrixNear(cam.GetViewMat(), {{0, 1}, {5, 1}, {10, 1}, {12, -320}, {13, -180}, {14, 16000}, {15, 1}});
    cam.Apply();
    EXPECT_FLOAT_EQ(g_CullRect.left, -0.999f);
    EXPECT_FLOAT_EQ(g_CullRect.right, 640.999f);
    // A moved rectangle is only picked up once the camera is marked dirty.
    cam.SetViewX(100);
    cam.Apply();
    EXPECT_FLOAT_EQ(GR_ViewArea.x, 0);
    cam.SetDirty(true);
    cam.Apply();
    EXPECT_FLOAT_EQ(GR_ViewArea.x, 100);
    ExpectMatrixNear(cam.GetViewMat(), {{12, -420}});
}

TEST_F(CameraTest, PerspectiveProjectionPicksThePerspectiveBuilder)
{
    CCamera cam;
    cam.SetViewWidth(640), cam.SetViewHeight(360);
    EXPECT_TRUE(cam.SetProjMat(Matrix_BuildPerspective(1, -360.0f / 640.0f, 1, 32000)));
    EXPECT_FALSE(cam.Is2D());
    cam.SetDirty(true);
    cam.Apply();
    EXPECT_EQ(cam.GetProjMat()[11], 1.0f);
    ExpectMatrixNear(cam.GetViewMat(), {{12, -320}, {13, -180}, {14, 640}});  // eye at z = -width
    // The whole room is the view area.
    EXPECT_FLOAT_EQ(GR_ViewArea.width, 1000);
    EXPECT_FLOAT_EQ(GR_ViewArea.height, 800);
    Room_SetCurrent(false);
    cam.Apply();
    EXPECT_FLOAT_EQ(GR_ViewArea.width, 1);
    // A zero-width perspective view builds finite matrices.
    cam.SetViewWidth(0);
    cam.Rebuild();
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(cam.GetViewMat()[k]) && std::isfinite(cam.GetProjMat()[k])) << k;
}

TEST_F(CameraTest, SingularMatrixIsReportedByTheSetter)
{
    CCamera cam;
    Matrix4 zero{};
    EXPECT_FALSE(cam.SetViewMat(zero));
    EXPECT_TRUE(cam.SetViewMat(Matrix_BuildRotationZ(45)));
    EXPECT_TRUE(cam.Is2D());
    // A view with a z term is not 2D.
    Matrix4 tilted = Matrix4::Identity();
    tilted[6] = 0.5f;
    cam.SetViewMat(tilted);
    EXPECT_FALSE(cam.Is2D());
}

// A camera switched between its own matrices and a surface's, and back, holds the inverses of the
// matrices it holds at every step, including a singular one.
TEST_F(CameraTest, InversesFollowMatricesThatComeBack)
{
    const Matrix4 views[] = {Matrix_BuildLookAt({160, 120, -16000}, {160, 120, 0}, {0, 1, 0}),
                             Matrix_BuildLookAt({32, 48, -16000}, {32, 48, 0}, {std::sin(0.5f), std::cos(0.5f), 0}), Matrix4{}};
    const Matrix4 projections[] = {Matrix_BuildOrtho(320, 240, 0, 32000), Matrix_BuildOrtho(64, 96, 0, 32000)};
    const auto inverse = [](Matrix4 m) {
        Matrix_Invert(m);
        return m;
    };
    CCamera cam;
    const int order[][2] = {{0, 0}, {1, 1}, {0, 0}, {1, 1}, {2, 0}, {0, 1}, {2, 1}, {1, 0}, {0, 0}};
    for (const auto& [v, p] : order) {
        SCOPED_TRACE(testing::Message() << "view " << v << " projection " << p);
        cam.SetViewMat(views[v]);
        cam.SetProjMat(projections[p]);
        EXPECT_EQ(cam.GetInvViewMat(), inverse(views[v]));
        EXPECT_EQ(cam.GetInvProjMat(), inverse(projections[p]));
        EXPECT_EQ(cam.GetInvViewProjMat(), inverse(Matrix_Multiply(views[v], projections[p])));
    }
}

// ---- following ---------------------------------------------------------------------------------

TEST_F(CameraTest, FollowingWithBordersSpeedsAndTheRoomClamp)
{
    struct Case {
        const char* name;
        float viewX, viewW, border, speed;
        int roomW;  // 0: no current room
        float targetX;
        float expectX;
    };
    const Case cases[] = {
        {"inside stays", 0, 640, 0, -1, 1000, 300, 0},
        {"right edge crossed", 0, 640, 0, -1, 1000, 700, 60},
        {"floored target", 0, 640, 0, -1, 1000, 700.9f, 60},
        {"left border", 200, 640, 32, -1, 1000, 100, 68},
        {"border of half the width centres", 0, 640, 320, -1, 1000, 500, 180},
        {"clamped at the far edge", 0, 640, 0, -1, 1000, 1200, 360},
        {"clamped at 0", 100, 640, 50, -1, 1000, 10, 0},
        {"wider than the room", 0, 640, 0, -1, 500, 100, -140},
        {"speed 4 rightwards", 0, 640, 0, 4, 1000, 700, 4},
        {"speed 4 leftwards", 200, 640, 32, 4, 1000, 100, 196},
        {"speed 0 holds still", 0, 640, 0, 0, 1000, 700, 0},
        {"no room: no far clamp", 0, 640, 0, -1, 0, 5000, 4360},
    };
    CObject* obj = world.AddObject("o_target");
    CInstance* target = world.AddInstance(obj);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Room_SetCurrent(c.roomW != 0);
        g_BuiltinRoom.width = c.roomW;
        CCamera cam;
        cam.SetViewX(c.viewX), cam.SetViewY(0), cam.SetViewWidth(c.viewW), cam.SetViewHeight(100);
        cam.SetBorder(c.border, 0), cam.SetSpeed(c.speed, -1);
        cam.SetTarget(target->id);
        target->x = c.targetX, target->y = 50;
        cam.Update();
        EXPECT_FLOAT_EQ(cam.GetViewX(), c.expectX);
        EXPECT_FLOAT_EQ(cam.GetViewY(), 0);
        ExpectMatrixNear(cam.GetInvViewMat(), {{12, c.expectX + c.viewW / 2}});
    }
}

TEST_F(CameraTest, FollowTargetsAndWhatStopsFollowing)
{
    CObject* parent = world.AddObject("o_parent");
    CObject* child = world.AddObject("o_child", parent);
    CInstance* first = world.AddInstance(child);
    CInstance* second = world.AddInstance(child);
    first->x = 900, second->x = 50;
    auto viewXAfterUpdate = [](int32_t target) {
        CCamera cam;
        cam.SetViewX(200), cam.SetViewWidth(100), cam.SetViewHeight(100);
        cam.SetSpeed(-1, -1);
        cam.SetTarget(target);
        cam.Update();
        return cam.GetViewX();
    };
    // An object target follows the first live instance of the object or its descendants.
    EXPECT_FLOAT_EQ(viewXAfterUpdate(parent->index), 800);
    first->SetDeactivated(true);
    EXPECT_FLOAT_EQ(viewXAfterUpdate(parent->index), 50);
    // A deactivated instance target, no target and an unknown id do not move the view.
    EXPECT_FLOAT_EQ(viewXAfterUpdate(first->id), 200);
    EXPECT_FLOAT_EQ(viewXAfterUpdate(-1), 200);
    EXPECT_FLOAT_EQ(viewXAfterUpdate(999999), 200);
    second->instanceFlags |= INSTANCE_FLAG_DESTROY_PENDING;
    EXPECT_FLOAT_EQ(viewXAfterUpdate(second->id), 200);
    second->instanceFlags &= ~INSTANCE_FLAG_DESTROY_PENDING;

    // An update hook replaces following entirely (here a script index that names no script).
    CCamera cam;
    cam.SetViewWidth(100), cam.SetViewHeight(100);
    cam.SetSpeed(-1, -1);
    cam.SetTarget(second->id);
    second->x = 500;
    Value script = Value::Real(3);
    cam.SetUpdateScript(script.p());
    cam.Update();
    EXPECT_FLOAT_EQ(cam.GetViewX(), 0);
}

// ---- hooks ---------------------------------------------------------------------------------------

int g_hookCalls = 0;
CInstance* g_hookSelf = nullptr;
int32_t g_eventObjectSeen = -1;

RValue& CountingHook(CInstance* self, CInstance*, RValue& result, int, RValue**)
{
    ++g_hookCalls;
    g_hookSelf = self;
    g_eventObjectSeen = g_CurrentEventObject;
    return result;
}

TEST_F(CameraTest, MethodHooksRunWithTheManagersInstanceAndSurviveCollection)
{
    g_CameraManager.StartRoom();
    ASSERT_NE(g_CameraManager.GetInstance(), nullptr);
    EXPECT_EQ(g_CameraManager.GetInstance()->id, 0);
    CCamera* cam = g_CameraManager.CreateCamera();
    {
        Value method;
        Method_FromFunction(method.v, &CountingHook, nullptr);
        cam->SetBeginScript(method.p());
    }
    GC_FullCollect();  // only the camera's proxy holds the method now
    ASSERT_EQ(RValue_GetKind(&cam->GetBeginScript()), KIND_OBJECT);
    EXPECT_EQ(cam->GetBeginScript().obj->objectKind, OBJKIND_METHOD);
    g_hookCalls = 0;
    g_CurrentEventObject = 77;
    EXPECT_TRUE(cam->RunBeginScript());
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(g_hookSelf, g_CameraManager.GetInstance());
    EXPECT_EQ(g_eventObjectSeen, cam->GetID());
    EXPECT_EQ(g_CurrentEventObject, 77);  // restored
    // No hook: nothing ran.
    EXPECT_FALSE(cam->RunEndScript());
    g_CameraManager.EndRoom();
    EXPECT_EQ(g_CameraManager.GetInstance(), nullptr);
    g_CameraManager.DestroyCamera(cam->GetID());
    GC_FullCollect();
    g_CurrentEventObject = -1;
}

TEST(CameraHookTest, ScriptIndexHookRunsThroughTheScriptTableAndRestoresTheEventObject)
{
    fake_game::Load();
    {
        FakeWorld world;
        CCamera cam;
        Value failing = Value::Real(fake_game::kScriptScrFails);
        cam.SetBeginScript(failing.p());
        // Without the manager's instance (no room started) the script does not run.
        EXPECT_TRUE(cam.RunBeginScript());
        g_CameraManager.StartRoom();
        g_CurrentEventObject = 5;
        EXPECT_NE(fake_game::CaughtMessage([&] { cam.RunBeginScript(); }).find("scr_fails went wrong"), std::string::npos);
        EXPECT_EQ(g_CurrentEventObject, 5);
        g_CurrentEventObject = -1;
        g_CameraManager.EndRoom();
    }
    fake_game::Unload();
}

int32_t g_cameraToDestroy = -1;

RValue& DestroyingHook(CInstance*, CInstance*, RValue& result, int, RValue**)
{
    g_CameraManager.DestroyCamera(g_cameraToDestroy);
    return result;
}

TEST_F(CameraTest, HookThatDestroysItsOwnCameraLetsTheCallerFinish)
{
    g_CameraManager.StartRoom();
    CCamera* cam = g_CameraManager.CreateCamera();
    cam->SetViewWidth(320), cam->SetViewHeight(240);
    cam->SetDirty(true);
    g_cameraToDestroy = cam->GetID();
    {
        Value method;
        Method_FromFunction(method.v, &DestroyingHook, nullptr);
        cam->SetUpdateScript(method.p());
    }
    cam->Update();  // the camera is still usable until the hook's caller is done
    EXPECT_FALSE(cam->IsDirty());
    EXPECT_EQ(g_CameraManager.GetCamera(g_cameraToDestroy), nullptr);
    EXPECT_NE(g_CameraManager.CreateCamera(), nullptr);  // frees the retired camera
    g_CameraManager.EndRoom();
}

TEST_F(CameraTest, HookOfTheWrongKindIsReportedAndStored)
{
    ErrorScope errors(false);
    CCamera cam;
    Value text = Value::Str("scr_camera");
    cam.SetEndScript(text.p());
    EXPECT_NE(errors.Take().find("camera_set_end_script :: invalid script reference"), std::string::npos);
    EXPECT_EQ(RValue_GetKind(&cam.GetEndScript()), KIND_STRING);
    EXPECT_TRUE(cam.RunEndScript());  // runs nothing, reports nothing
    EXPECT_EQ(errors.Take(), "");
    Value plain;
    Struct_Create(plain.v);
    cam.SetUpdateScript(plain.p());
    EXPECT_NE(errors.Take().find("camera_set_update_script :: invalid script reference"), std::string::npos);
    // A struct that is not a method calls nothing but counts as having run.
    EXPECT_TRUE(cam.RunScript(cam.GetUpdateScript()));
    for (Value ok : {Value::Real(2), Value::Int32(-1), Value::Int64(4), Value::Bool(true)}) {
        cam.SetBeginScript(ok.p());
        EXPECT_EQ(errors.Take(), "");
    }
}

// ---- the table -----------------------------------------------------------------------------------

TEST_F(CameraTest, IdsCapacityAndReuse)
{
    CCameraManager table;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table.CreateCamera()->GetID(), i);
        capacities.push_back(table.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    // After the game data's cameras the search starts at the hint: no id of theirs is reused.
    table.SetFirstFreeHint(table.LastIndex());
    table.DestroyCamera(1);
    EXPECT_EQ(table.GetCamera(1), nullptr);
    EXPECT_EQ(table.CreateCamera()->GetID(), 5);
    table.DestroyCamera(5);
    EXPECT_EQ(table.CreateCamera()->GetID(), 5);  // a script camera's id is reused
    EXPECT_EQ(table.IndexOf(-1), -1);
    EXPECT_EQ(table.GetCamera(-1), nullptr);
    EXPECT_EQ(table.GetCamera(3)->GetID(), 3);
    // Placing at an id past the end grows the table to twice, or to the id + 16.
    EXPECT_TRUE(table.AddCameraAt(new CCamera(), 40));
    EXPECT_EQ(table.Capacity(), 56);
    EXPECT_TRUE(table.AddCameraAt(new CCamera(), 40));  // replaces the camera in the slot
    EXPECT_EQ(table.Count(), 6);
    EXPECT_FALSE(table.AddCameraAt(new CCamera(), -2));
    table.DestroyAll();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Capacity(), 56);
}

TEST_F(CameraTest, ActiveAndBoundCamerasNeverOutliveTheirCamera)
{
    CCamera* draw = g_CameraManager.CreateCamera();
    g_DrawCameraId = draw->GetID();
    CCamera* view0 = g_CameraManager.CreateCamera();
    CCamera* view3 = g_CameraManager.CreateCamera();
    g_BuiltinRoom.views[0].camera = view0->GetID();
    g_BuiltinRoom.views[3].camera = view3->GetID();
    g_BuiltinRoom.views[5].camera = 99;  // names no camera
    g_CameraManager.StartRoom();
    EXPECT_EQ(g_CameraManager.GetBound(0), draw);
    EXPECT_EQ(g_CameraManager.GetBound(1), view0);
    EXPECT_EQ(g_CameraManager.GetBound(4), view3);
    EXPECT_EQ(g_CameraManager.GetBound(6), nullptr);
    EXPECT_EQ(g_CameraManager.SetActive(view0->GetID()), view0);
    const int32_t view0Id = view0->GetID();
    g_CameraManager.DestroyCamera(view0Id);
    EXPECT_EQ(g_CameraManager.GetActive(), nullptr);
    EXPECT_EQ(g_CameraManager.GetBound(1), nullptr);
    EXPECT_EQ(g_CameraManager.SetActive(view0Id), nullptr);
    // Without a current room the bindings are not refreshed, but a destroyed camera still leaves them.
    Room_SetCurrent(false);
    const int32_t view3Id = view3->GetID();
    g_CameraManager.DestroyCamera(view3Id);
    EXPECT_EQ(g_CameraManager.GetBound(4), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(view3Id), nullptr);
}

TEST_F(CameraTest, RoomCopiesAreDestroyedAtRoomEndUnlessKept)
{
    Value hook = Value::Real(7);
    CCamera* tmpl = g_CameraManager.CreateCameraFromView({10, 20, 320, 240, 16, 8, 4, 2, 3});
    tmpl->SetUpdateScript(hook.p());
    EXPECT_FALSE(tmpl->IsDirty());
    ExpectMatrixNear(tmpl->GetInvViewMat(), {{12, 170}, {13, 140}});
    g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());

    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent" : "normal");
        CCamera* copy = g_CameraManager.CloneCamera(tmpl->GetID());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsRoomCopy());
        EXPECT_EQ(copy->GetTarget(), 3);
        EXPECT_FLOAT_EQ(copy->GetBorderX(), 16);
        EXPECT_FLOAT_EQ(copy->GetSpeedY(), 2);
        EXPECT_EQ(copy->GetUpdateScript().real, 7);
        EXPECT_EQ(copy->GetViewMat(), tmpl->GetViewMat());
        const int32_t id = copy->GetID();
        g_BuiltinRoom.views[0].camera = id;
        g_CameraManager.StartRoom();
        g_CameraManager.KeepViewCameras(persistent);
        g_CameraManager.EndRoom();
        EXPECT_EQ(g_CameraManager.GetCamera(id) != nullptr, persistent);
        EXPECT_EQ(g_CameraManager.GetBound(1), nullptr);
    }
    EXPECT_NE(g_CameraManager.GetCamera(tmpl->GetID()), nullptr);  // templates stay
    EXPECT_EQ(g_CameraManager.CloneCamera(1234), nullptr);
}

// ---- saved games ---------------------------------------------------------------------------------

TEST_F(CameraTest, SaveAndLoadRestoreEveryCameraAtItsId)
{
    for (int i = 0; i < 5; ++i) g_CameraManager.CreateCamera();
    g_CameraManager.DestroyCamera(2);
    CCamera* cam = g_CameraManager.GetCamera(3);
    cam->SetViewX(12), cam->SetViewY(34), cam->SetViewWidth(320), cam->SetViewHeight(200), cam->SetViewAngle(15);
    cam->SetSpeed(3, -1), cam->SetBorder(40, 50), cam->SetTarget(100123);
    cam->Rebuild();
    cam->SetDirty(true);
    Value script = Value::Real(9);
    cam->SetEndScript(script.p());
    Value method;
    Method_FromFunction(method.v, &CountingHook, nullptr);
    cam->SetBeginScript(method.p());
    const Matrix4 view = cam->GetViewMat(), invVP = cam->GetInvViewProjMat();

    IBuffer save;
    g_CameraManager.Serialise(&save);
    // Cameras made after the save are gone after the load.
    for (int i = 0; i < 4; ++i) g_CameraManager.CreateCamera();
    save.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&save));
    EXPECT_EQ(g_CameraManager.Count(), 4);
    EXPECT_EQ(g_CameraManager.GetCamera(2), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(5), nullptr);
    CCamera* back = g_CameraManager.GetCamera(3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetViewMat(), view);
    EXPECT_EQ(back->GetInvViewProjMat(), invVP);
    EXPECT_FLOAT_EQ(back->GetViewAngle(), 15);
    EXPECT_FLOAT_EQ(back->GetSpeedX(), 3);
    EXPECT_FLOAT_EQ(back->GetBorderY(), 50);
    EXPECT_EQ(back->GetTarget(), 100123);
    EXPECT_TRUE(back->IsDirty());
    EXPECT_TRUE(back->Is2D());
    EXPECT_EQ(back->GetEndScript().real, 9);
    EXPECT_EQ(RValue_GetKind(&back->GetBeginScript()), KIND_REAL);  // a method comes back as no script
    EXPECT_EQ(back->GetBeginScript().real, -1);
}

TEST_F(CameraTest, DamagedCameraBlocksAreRefused)
{
    for (int i = 0; i < 3; ++i) g_CameraManager.CreateCamera();
    IBuffer whole;
    g_CameraManager.Serialise(&whole);
    struct Case {
        const char* name;
        int32_t cut;             // bytes kept of the block (-1: all)
        int32_t patchAt, patch;  // s32 written over the block at a byte offset (-1: none)
    };
    const int32_t firstId = 8;  // capacity word, presence word, then the first camera's id
    const Case cases[] = {
        {"cut inside a record", 100, -1, 0},
        {"cut before the count", 2, -1, 0},
        {"count past the end", -1, 0, 1 << 28},
        {"negative count", -1, 0, -5},
        {"id past the slot count", -1, firstId, 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBuffer damaged;
        damaged.WriteRaw(BUFFER_U8, whole.data, c.cut < 0 ? whole.usedSize : c.cut);
        if (c.patchAt >= 0) {
            damaged.Seek(0, c.patchAt);
            CameraSave_WriteS32(&damaged, c.patch);
        }
        damaged.Seek(0, 0);
        EXPECT_FALSE(g_CameraManager.Deserialise(&damaged));
        EXPECT_LT(g_CameraManager.Capacity(), 1024);
    }
    // A saved id below -1 is not placed.
    IBuffer odd;
    whole.Seek(0, 0);
    odd.WriteRaw(BUFFER_U8, whole.data, whole.usedSize);
    odd.Seek(0, firstId);
    CameraSave_WriteS32(&odd, -7);
    odd.Seek(0, 0);
    EXPECT_TRUE(g_CameraManager.Deserialise(&odd));
    EXPECT_EQ(g_CameraManager.Count(), 2);
}

// ---- views ---------------------------------------------------------------------------------------

class ViewTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        View_ClearRectCache();
        g_BuiltinRoom.viewsEnabled = true;
        GR_AppSurface = {960, 480};
        GR_RenderSize = GRRenderSize{};
    }
    void TearDown() override
    {
        GameFile_Free();
        View_ClearRectCache();
        GR_AppSurface = {};
        GR_RenderSize = GRRenderSize{};
        CameraTest::TearDown();
    }
    // A 2D camera's x after taking a rectangle: the cached x when one within the epsilon is cached.
    static float CachedX(float x, float y)
    {
        CCamera probe;
        CCamera::SetViewRectCached(x + 1e-6f, y, 320, 240, 0, &probe);
        return probe.GetViewX();
    }
};

// A layer-format game data file with one room and nothing else.
std::vector<uint8_t> LayerFormatGame()
{
    gamedata::Writer w;
    gamedata::Gen8 header;  // major version 2
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_start"});
    std::vector<uint8_t> bytes = w.Bytes();
    return bytes;
}

TEST_F(ViewTest, RectangleCacheReusesRecentRectanglesAndReplacesTheLeastRecent)
{
    CCamera cam;
    for (int i = 0; i < 16; ++i) CCamera::SetViewRectCached(100.0f * i, 0, 320, 240, 0, &cam);
    EXPECT_FLOAT_EQ(GR_ViewArea.x, 1500);
    ExpectMatrixNear(cam.GetViewMat(), {{12, -1660}, {13, -120}});
    View_AdvanceFrame();
    EXPECT_EQ(CachedX(0, 0), 0.0f);  // r0 touched: now the most recent
    View_AdvanceFrame();
    CCamera::SetViewRectCached(5000, 0, 320, 240, 0, &cam);  // replaces r1, the first of the oldest
    EXPECT_EQ(CachedX(0, 0), 0.0f);
    EXPECT_EQ(CachedX(200, 0), 200.0f);
    EXPECT_EQ(CachedX(5000, 0), 5000.0f);
    EXPECT_EQ(CachedX(100, 0), 100.0f + 1e-6f);  // gone: built anew
    // A cached rectangle still gives a camera applied with its transforms.
    CCamera other;
    CCamera::SetViewRectCached(5000, 0, 320, 240, 0, &other);
    EXPECT_EQ(other.GetViewMat(), cam.GetViewMat());
    EXPECT_FLOAT_EQ(GR_ViewArea.x, 5000);
    CCamera::SetViewRectCached(0, 0, 1, 1, 0, nullptr);  // nothing
}

TEST_F(ViewTest, ThreeDimensionalCameraShowsExactlyTheRectangle)
{
    CCamera cam;
    cam.SetProjMat(Matrix_BuildPerspective(1, -1, 1, 32000));
    ASSERT_FALSE(cam.Is2D());
    CCamera::SetViewRectCached(100, 50, 400, 300, 0, &cam);
    EXPECT_FALSE(cam.Is2D());
    const Matrix4 vp = cam.GetViewProjMat();
    struct Corner {
        float x, y, clipX, clipY;
    };
    for (const Corner& c : {Corner{500, 200, 1, 0}, Corner{100, 200, -1, 0}, Corner{300, 350, 0, -1}, Corner{300, 50, 0, 1}}) {
        const float w = c.x * vp[3] + c.y * vp[7] + vp[15];
        const Vec3 p = Matrix_TransformPoint(vp, {c.x, c.y, 0});
        EXPECT_NEAR(p.x / w, c.clipX, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(p.y / w, c.clipY, 1e-4) << c.x << "," << c.y;
    }
    EXPECT_FLOAT_EQ(GR_ViewArea.x, 100);
    EXPECT_FLOAT_EQ(GR_ViewArea.height, 300);
    EXPECT_FLOAT_EQ(g_CullRect.right, 500.999f);
    // A zero-width rectangle builds finite matrices.
    CCamera::SetViewRectCached(0, 0, 0, 300, 0, &cam);
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(cam.GetProjMat()[k])) << k;
}

TEST_F(ViewTest, LegacyViewsFollowTheirObject)
{
    struct Case {
        const char* name;
        float viewX, viewW;
        int32_t border, speed;
        float targetX;
        bool live;
        float expectX;
    };
    const Case cases[] = {
        {"border of half the width centres", 0, 100, 50, -1, 500, true, 450},
        {"speed 0 keeps the view still", 0, 100, 10, 0, 500, true, 0},
        {"speed -1 jumps", 0, 100, 10, -1, 500, true, 410},
        {"speed 3", 0, 100, 10, 3, 500, true, 3},
        {"no live instance: not moved, not clamped", -50, 100, 10, -1, 500, false, -50},
        {"wider than the room", 0, 1200, 10, -1, 500, true, -200},
    };
    CObject* obj = world.AddObject("o_followed");
    CInstance* inst = world.AddInstance(obj);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinRoomView& v = g_BuiltinRoom.views[2];
        v = BuiltinRoomView{};
        v.visible = true;
        v.xview = c.viewX, v.yview = 0, v.wview = c.viewW, v.hview = 100;
        v.hborder = c.border, v.vborder = 0, v.hspeed = c.speed, v.vspeed = -1;
        v.object = obj->index;
        inst->x = c.targetX, inst->y = 10;
        inst->SetDeactivated(!c.live);
        Room_UpdateViews();
        EXPECT_FLOAT_EQ(v.xview, c.expectX);
    }
}

TEST_F(ViewTest, RegionsAndPortScale)
{
    g_BuiltinRoom.views[0].visible = true;
    g_BuiltinRoom.views[0].xport = 0, g_BuiltinRoom.views[0].wport = 640, g_BuiltinRoom.views[0].hport = 480;
    g_BuiltinRoom.views[3].visible = true;
    g_BuiltinRoom.views[3].xport = 640, g_BuiltinRoom.views[3].yport = 0;
    g_BuiltinRoom.views[3].wport = 320, g_BuiltinRoom.views[3].hport = 240, g_BuiltinRoom.views[3].camera = 12;
    Room_UpdateViews();
    EXPECT_TRUE(View_GetRegion(0).set);
    EXPECT_FALSE(View_GetRegion(1).set);
    EXPECT_EQ(View_GetRegion(3).portX, 640);
    EXPECT_EQ(View_GetRegion(3).cameraId, 12);
    EXPECT_FLOAT_EQ(ViewPortScale.x, 1.0f);  // 960 / (960 - 0)
    EXPECT_FLOAT_EQ(ViewPortScale.y, 1.0f);  // 480 / (480 - 0)
    Room_UpdateRenderSize();
    EXPECT_EQ(GR_RenderSize.width, 960);
    EXPECT_EQ(GR_RenderSize.height, 480);
    EXPECT_FLOAT_EQ(GR_ViewArea.width, 960);  // the whole target is projected
    EXPECT_FLOAT_EQ(GR_Matrix_Get(GR_MATRIX_PROJECTION)[5], -2.0f / 480);

    // No visible view: the extent keeps its start values.
    g_BuiltinRoom.views[0].visible = g_BuiltinRoom.views[3].visible = false;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(ViewPortScale.x, 960.0f / -1999998.0f);
    EXPECT_FALSE(View_GetRegion(3).set);
    Room_UpdateRenderSize();
    EXPECT_EQ(GR_RenderSize.width, 8);
    // A visible port of no size: no division by zero.
    g_BuiltinRoom.views[1].visible = true;
    g_BuiltinRoom.views[1].wport = g_BuiltinRoom.views[1].hport = 0;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(ViewPortScale.x, 1.0f);
    // Views off: the regions are cleared and the render size is the room's, clamped.
    g_BuiltinRoom.viewsEnabled = false;
    Room_UpdateViews();
    EXPECT_FALSE(View_GetRegion(1).set);
    GR_RenderSize.maxHeight = 700;
    Room_UpdateRenderSize();
    EXPECT_EQ(GR_RenderSize.width, 1000);
    EXPECT_EQ(GR_RenderSize.height, 700);
}

// Ports at the ends of the int32 range (a saved game may hold any): their far edges are summed
// wide, the render size still clamped to the most a target takes, the scale finite.
TEST_F(ViewTest, PortsAtTheEndsOfTheRangeStayInRange)
{
    struct Case {
        const char* name;
        int32_t x, w;
        int32_t renderWidth;
    };
    const Case cases[] = {
        {"far edge past the range", INT32_MAX - 10, 640, 16384},
        {"both at the top", INT32_MAX, INT32_MAX, 16384},
        {"both at the bottom", INT32_MIN, INT32_MIN, 8},
        {"a wide port from the bottom", INT32_MIN, INT32_MAX, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinRoomView& v = g_BuiltinRoom.views[0];
        v = BuiltinRoomView{};
        v.visible = true;
        v.xport = v.yport = c.x, v.wport = v.hport = c.w;
        Room_UpdateViews();
        EXPECT_TRUE(std::isfinite(ViewPortScale.x));
        EXPECT_TRUE(std::isfinite(ViewPortScale.y));
        Room_UpdateRenderSize();
        EXPECT_EQ(GR_RenderSize.width, c.renderWidth);
        EXPECT_EQ(GR_RenderSize.height, c.renderWidth);
    }
}

TEST_F(ViewTest, LayerFormatViewsUpdateTheirCameras)
{
    std::vector<uint8_t> bytes = LayerFormatGame();
    ASSERT_TRUE(GameFile_OpenImage(bytes, {}) && GameFile_ReadFirstPass());
    ASSERT_TRUE(GameFile_Header().version2);

    CObject* obj = world.AddObject("o_player");
    CInstance* inst = world.AddInstance(obj);
    inst->x = 700;
    CCamera* cam = g_CameraManager.CreateCameraFromView({0, 0, 640, 360, 0, 0, -1, -1, obj->index});
    BuiltinRoomView& v = g_BuiltinRoom.views[4];
    v.visible = true;
    v.camera = cam->GetID();
    v.object = -1;  // the camera follows, not the view record
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(cam->GetViewX(), 60);
    EXPECT_FLOAT_EQ(v.xview, 0);
    EXPECT_EQ(g_BuiltinRoom.viewCurrent, 0);
    // A camera id that names no camera is skipped.
    v.camera = 555;
    Room_UpdateViews();
}

// Loading a layer-format game replaces every camera with the draw camera; the game data's cameras
// go with it.
TEST_F(ViewTest, LoadingALayerFormatGameStartsTheCameraTableWithTheDrawCamera)
{
    g_CameraManager.CreateCamera();
    g_CameraManager.CreateCamera();
    std::vector<uint8_t> bytes = LayerFormatGame();
    ASSERT_TRUE(GameFile_OpenImage(bytes, {}) && GameFile_ReadFirstPass() && LoadGameData()) << GameFile_Error();
    EXPECT_EQ(g_DrawCameraId, 0);
    EXPECT_NE(g_CameraManager.GetCamera(g_DrawCameraId), nullptr);
    EXPECT_EQ(g_CameraManager.Count(), 1);
    GameFile_Free();
    EXPECT_EQ(g_CameraManager.Count(), 0);
}

TEST_F(ViewTest, DrawCameraTakesTheRectangleAndBecomesActive)
{
    Room_CreateDrawCamera();
    ASSERT_NE(g_CameraManager.GetCamera(g_DrawCameraId), nullptr);
    CCamera* other = g_CameraManager.CreateCamera();
    g_CameraManager.SetActive(other->GetID());
    EXPECT_EQ(Room_UseDrawCamera(0, 0, 256, 128, 0), other);
    EXPECT_EQ(g_CameraManager.GetActive(), g_CameraManager.GetCamera(g_DrawCameraId));
    EXPECT_FLOAT_EQ(GR_ViewArea.width, 256);
    EXPECT_FLOAT_EQ(GR_ViewArea.height, 128);
    // Without a draw camera nothing is set and no camera is active.
    g_CameraManager.DestroyCamera(g_DrawCameraId);
    EXPECT_EQ(Room_UseDrawCamera(0, 0, 64, 64, 0), nullptr);
    EXPECT_EQ(g_CameraManager.GetActive(), nullptr);
    EXPECT_FLOAT_EQ(GR_ViewArea.width, 256);
}

}  // namespace camera_test

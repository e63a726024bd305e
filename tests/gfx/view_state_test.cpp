// Sprite culling against the view's frustum planes: for 2D views, straight and turned, and a 3D
// one, the answer for spheres on, inside and past every edge is the one the six plane distances
// give; a world matrix moves the point, and the 2D case returns when the world and view do.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "gfx/view_state.h"

namespace view_state_test {

// The distance test written out in full: visible unless wholly behind one plane.
bool ByPlanes(float x, float y, float z, float radius)
{
    for (const auto& plane : GR_GetFrustumPlanes().p)
        if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] < -radius) return false;
    return true;
}

struct ViewStateTest : ::testing::Test {
    void TearDown() override { GR_ViewState_Reset(); }
};

TEST_F(ViewStateTest, SphereCullingAnswersAsThePlanesDoOnEveryEdge)
{
    struct View {
        const char* name;
        Matrix4 view, projection;
    };
    const View views[] = {
        {"2D", Matrix_BuildLookAt({160, 120, -16000}, {160, 120, 0}, {0, 1, 0}), Matrix_BuildOrtho(320, 240, 0, 32000)},
        {"2D turned", Matrix_BuildLookAt({160, 120, -16000}, {160, 120, 0}, {std::sin(0.3f), std::cos(0.3f), 0}),
         Matrix_BuildOrtho(320, 240, 0, 32000)},
        {"3D", Matrix_BuildLookAt({160, 120, -320}, {160, 120, 0}, {0, 1, 0}), Matrix_BuildPerspective(1, -0.75f, 1, 32000)},
        {"2D again", Matrix_BuildLookAt({160, 120, -16000}, {160, 120, 0}, {0, 1, 0}), Matrix_BuildOrtho(320, 240, 0, 32000)},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        GR_Matrix_SetViewProjection(nullptr, &v.view, &v.projection);
        int culled = 0, shown = 0;
        for (float x : {-1000.0f, -16.0f, -0.5f, 0.0f, 0.25f, 160.0f, 319.75f, 320.0f, 320.5f, 336.0f, 1e30f})
            for (float y : {-16.0f, 0.0f, 0.5f, 120.0f, 239.5f, 240.0f, 256.0f})
                for (float z : {-20000.0f, 0.0f, 16000.0f, 40000.0f})
                    for (float r : {0.0f, 0.5f, 16.0f}) {
                        const bool seen = Frustum_SphereVisible(x, y, z, r);
                        EXPECT_EQ(seen, ByPlanes(x, y, z, r)) << x << ", " << y << ", " << z << " radius " << r;
                        (seen ? shown : culled) += 1;
                    }
        EXPECT_GT(culled, 0);
        EXPECT_GT(shown, 0);
    }
}

TEST_F(ViewStateTest, SphereCullingFollowsTheWorldMatrixUnderA2DView)
{
    const Matrix4 view = Matrix_BuildLookAt({160, 120, -16000}, {160, 120, 0}, {0, 1, 0});
    const Matrix4 projection = Matrix_BuildOrtho(320, 240, 0, 32000);
    GR_Matrix_SetViewProjection(nullptr, &view, &projection);
    EXPECT_TRUE(Frustum_SphereVisible(160, 120, 0, 0));  // the planes are made here
    Matrix4 moved = Matrix4::Identity();
    moved.m[12] = 400;  // x + 400: the view's middle lies past its right edge
    GR_Matrix_Set(GR_MATRIX_WORLD, moved);
    EXPECT_FALSE(Frustum_SphereVisible(160, 120, 0, 0));
    EXPECT_TRUE(Frustum_SphereVisible(-300, 120, 0, 0));
    GR_Matrix_Set(GR_MATRIX_WORLD, Matrix4::Identity());
    EXPECT_TRUE(Frustum_SphereVisible(160, 120, 0, 0));
    EXPECT_FALSE(Frustum_SphereVisible(-300, 120, 0, 0));
}

}  // namespace view_state_test

// 4 x 4 float matrices used with row vectors.
#include "core/matrix.h"

#include <cmath>
#include <cstring>

// Builds view, projection and rotation matrices, chains them, inverts them and applies them to
// points. The builders start from the identity and overwrite only the elements that differ. In a
// product the left factor acts first, so a chain reads from object space towards the screen.
// Inversion reports failure through its result, while the look-at and projection builders fall
// back to the identity without any other signal. Nothing is shared between calls, so they need no
// particular order.
Matrix4 Matrix4::Identity()
{
    Matrix4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN with
// the same bits.
bool Matrix4::operator==(const Matrix4& o) const { return std::memcmp(m, o.m, sizeof m) == 0; }

Matrix4 Matrix_Multiply(const Matrix4& a, const Matrix4& b)
{
    // Filled apart from the inputs, so the result may be assigned back to a or b. Each of the 16
    // elements is written below, so it needs no initial value.
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] + a.m[i * 4 + 2] * b.m[8 + j] + a.m[i * 4 + 3] * b.m[12 + j];
    return r;
}

// Builds the adjugate (the transposed cofactors) in inv, then divides it by the determinant. The
// matrix is written only after the determinant has passed its test, which is what leaves it
// untouched on failure.
bool Matrix_Invert(Matrix4& matrix)
{
    // Cofactor expansion in double precision; the determinant decides singularity.
    double a[16];
    for (int k = 0; k < 16; ++k) a[k] = matrix.m[k];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] -
             a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] +
             a[12] * a[7] * a[10];
    inv[8] =
        a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] +
              a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] +
             a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] -
             a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] +
             a[12] * a[3] * a[9];
    inv[13] =
        a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] =
        a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] =
        -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] =
        a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] =
        -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] =
        -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] =
        a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] =
        -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the input times column 0 of the adjugate gives the determinant, reusing cofactors
    // already computed.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The test is for exactly zero, so a nearly singular matrix is still inverted, with very large
    // elements. The second half rejects NaN or infinite input.
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double s = 1.0 / det;
    for (int k = 0; k < 16; ++k) matrix.m[k] = static_cast<float>(inv[k] * s);
    return true;
}

// The implied w of 1 is what adds the translation in row 3. The resulting w is dropped, so after a
// perspective matrix the caller has to divide by it.
Vec3 Matrix_TransformPoint(const Matrix4& t, const Vec3& p)
{
    return {p.x * t.m[0] + p.y * t.m[4] + p.z * t.m[8] + t.m[12], p.x * t.m[1] + p.y * t.m[5] + p.z * t.m[9] + t.m[13],
            p.x * t.m[2] + p.y * t.m[6] + p.z * t.m[10] + t.m[14]};
}

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// False for a zero (or non-finite) vector.
bool Normalise(Vec3& v)
{
    const float len = std::sqrt(Dot(v, v));
    // Written as a negated comparison so that a NaN length fails too. The squares can overflow or
    // underflow in float, so extremely long or short vectors are also refused; v is then
    // unchanged.
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    v = {v.x / len, v.y / len, v.z / len};
    return true;
}

}  // namespace

Matrix4 Matrix_BuildLookAt(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    Vec3 z = Sub(target, eye);
    if (!Normalise(z)) return Matrix4::Identity();
    // The operand order sets the handedness: up (0, 1, 0) and z (0, 0, 1) give x (1, 0, 0).
    // Swapping them would mirror the view. up needs neither unit length nor a right angle to z.
    Vec3 x = Cross(up, z);
    if (!Normalise(x)) return Matrix4::Identity();
    // Already of unit length, since z and x are perpendicular unit vectors.
    const Vec3 y = Cross(z, x);
    Matrix4 r = Matrix4::Identity();
    r.m[0] = x.x, r.m[1] = y.x, r.m[2] = z.x;
    r.m[4] = x.y, r.m[5] = y.y, r.m[6] = z.y;
    r.m[8] = x.z, r.m[9] = y.z, r.m[10] = z.z;
    // Moves the eye to the origin: with the eye at (0, 0, -5) looking along +z, element 14 is 5,
    // so the world origin lands at depth 5.
    r.m[12] = -Dot(x, eye), r.m[13] = -Dot(y, eye), r.m[14] = -Dot(z, eye);
    return r;
}

Matrix4 Matrix_BuildOrtho(float width, float height, float nearZ, float farZ)
{
    Matrix4 r = Matrix4::Identity();
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return r;
    r.m[0] = 2.0f / width;
    r.m[5] = 2.0f / height;
    // Together with element 14 this maps depth near..far to 0..1: for 1 and 11 the elements are
    // 0.1 and -0.1, so z = 1 gives 0 and z = 11 gives 1.
    r.m[10] = 1.0f / (farZ - nearZ);
    r.m[14] = nearZ / (nearZ - farZ);
    return r;
}

Matrix4 Matrix_BuildPerspective(float width, float height, float nearZ, float farZ)
{
    Matrix4 r = Matrix4::Identity();
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return r;
    r.m[0] = 2.0f * nearZ / width;
    r.m[5] = 2.0f * nearZ / height;
    r.m[10] = farZ / (farZ - nearZ);
    // Copies the view depth z into w, with element 15 cleared below. For near 1 and far 11, z = 11
    // gives 11 x 1.1 - 1.1 = 11, and dividing by w = 11 yields depth 1; z = 1 yields 0.
    r.m[11] = 1.0f;
    r.m[14] = -nearZ * farZ / (farZ - nearZ);
    r.m[15] = 0.0f;
    return r;
}

Matrix4 Matrix_BuildRotationZ(float degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    Matrix4 r = Matrix4::Identity();
    // At 90 degrees c is about 0 and s is 1, so the point (1, 0) goes to about (0, 1).
    r.m[0] = c, r.m[1] = s;
    r.m[4] = -s, r.m[5] = c;
    return r;
}

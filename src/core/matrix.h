#pragma once
// 4 x 4 matrices of 32-bit floats, stored row after row and used with row vectors: a point is
// transformed as point x matrix, translation sits in elements 12, 13 and 14, and element k is row
// k / 4, column k % 4. View matrices are left-handed look-at matrices.
#include <cstdint>

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix4 {
    float m[16];

    static Matrix4 Identity();
    float& operator[](int k) { return m[k]; }
    float operator[](int k) const { return m[k]; }
    bool operator==(const Matrix4& o) const;
};

// a x b.
Matrix4 Matrix_Multiply(const Matrix4& a, const Matrix4& b);
// Inverts in place; false (the matrix left as it was) when it is singular.
bool Matrix_Invert(Matrix4& matrix);
// The row vector (p, 1) times the matrix, without a division by w.
Vec3 Matrix_TransformPoint(const Matrix4& matrix, const Vec3& p);

// Left-handed look-at: the columns hold the x, y and z axes of the view, row 3 the negated dot
// products of the axes with the eye. A degenerate frame (eye on the target, or up along the line of
// sight) gives the identity rather than a matrix of NaNs.
Matrix4 Matrix_BuildLookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
// Centred orthographic projection: 0 = 2 / width, 5 = 2 / height, 10 = 1 / (far - near),
// 14 = near / (near - far), 15 = 1. The identity when width or height is 0 or near equals far.
Matrix4 Matrix_BuildOrtho(float width, float height, float nearZ, float farZ);
// Perspective projection: 0 = 2 near / width, 5 = 2 near / height, 10 = far / (far - near), 11 = 1,
// 14 = -near far / (far - near). The identity in the same degenerate cases.
Matrix4 Matrix_BuildPerspective(float width, float height, float nearZ, float farZ);
// Rotation about z by degrees (counter-clockwise for y up).
Matrix4 Matrix_BuildRotationZ(float degrees);

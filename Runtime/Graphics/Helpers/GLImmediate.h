#pragma once
// Scripts' immediate-mode drawing (the GL class): the process-wide matrix stacks that save and
// restore the device's matrices around it, and the native bodies of its calls.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

// Sixteen entries; entry depth - 1 is the top, so with the starting depth of 1 a stack takes
// 15 pushes.
struct MatrixStack
{
    enum
    {
        kCapacity = 16
    };
    Matrix4x4f matrices[kCapacity];
    int32_t depth;

    static void Push(MatrixStack& stack, const Matrix4x4f& matrix);
    static void Pop(MatrixStack& stack);
    static const Matrix4x4f& Top(const MatrixStack& stack) { return stack.matrices[stack.depth - 1]; }
};

// The nine stacks: view, world, projection, then per eye the stereo kinds 0, 1 and 4.
enum GLMatrixStackIndex
{
    kGLStackView = 0,
    kGLStackWorld = 1,
    kGLStackProjection = 2,
    kGLStackFirstStereo = 3,
    kGLStackCount = 9,
};
MatrixStack& GetGLMatrixStack(int32_t index);
// Back to the start: each stack at depth 1 with the identity.
void ResetGLMatrixStacks();

namespace GLBindings
{
void PushMatrix();
VX_INTERNAL_CALL("VexalEngine.GL::PushMatrix", PushMatrix);
void PopMatrix();
VX_INTERNAL_CALL("VexalEngine.GL::PopMatrix", PopMatrix);
void LoadOrtho();
VX_INTERNAL_CALL("VexalEngine.GL::LoadOrtho", LoadOrtho);
// Raises ArgumentException for a mode outside 1, 2, 4, 5, 7 before touching the device.
void Begin(int32_t mode);
VX_INTERNAL_CALL("VexalEngine.GL::Begin", Begin);
void End();
VX_INTERNAL_CALL("VexalEngine.GL::End", End);
void Vertex3(float x, float y, float z);
VX_INTERNAL_CALL("VexalEngine.GL::Vertex3", Vertex3);
// For every texture unit.
void TexCoord3(float x, float y, float z);
VX_INTERNAL_CALL("VexalEngine.GL::TexCoord3", TexCoord3);
void GLClear_Injected(ScriptingBool clearDepth, ScriptingBool clearColor, const ColorRGBAf* color, float depth);
VX_INTERNAL_CALL("VexalEngine.GL::GLClear_Injected", GLClear_Injected);
} // namespace GLBindings

#include "Runtime/Graphics/Helpers/GLImmediate.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr const Matrix4x4f& kIdentity = Matrix4x4f::identity;

constexpr MatrixStack StartingStack()
{
    MatrixStack stack{};
    stack.matrices[0] = kIdentity;
    stack.depth = 1;
    return stack;
}

MatrixStack s_Stacks[kGLStackCount] = {StartingStack(), StartingStack(), StartingStack(), StartingStack(), StartingStack(),
                                       StartingStack(), StartingStack(), StartingStack(), StartingStack()};

constexpr int32_t kStereoKinds[3] = {0, 1, 4};

MatrixStack& StereoStack(int32_t eye, int32_t kindIndex) { return s_Stacks[kGLStackFirstStereo + eye * 3 + kindIndex]; }

// GL.Begin's modes and the device primitive each draws.
int32_t DevicePrimitiveOf(int32_t mode)
{
    switch (mode)
    {
        case 1: return 3; // lines
        case 2: return 4; // line strip
        case 4: return 0; // triangles
        case 5: return 1; // triangle strip
        case 7: return 2; // quads
        default: return -1;
    }
}
} // namespace

void MatrixStack::Push(MatrixStack& stack, const Matrix4x4f& matrix)
{
    if (stack.depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    stack.matrices[stack.depth - 1] = matrix;
    ++stack.depth;
}

void MatrixStack::Pop(MatrixStack& stack)
{
    if (stack.depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --stack.depth;
}

MatrixStack& GetGLMatrixStack(int32_t index) { return s_Stacks[index]; }

void ResetGLMatrixStacks()
{
    for (MatrixStack& stack : s_Stacks)
        stack = StartingStack();
}

namespace GLBindings
{
void PushMatrix()
{
    GfxDevice& device = GetGfxDevice();
    MatrixStack::Push(s_Stacks[kGLStackView], device.GetViewMatrix());
    MatrixStack::Push(s_Stacks[kGLStackWorld], device.GetWorldMatrix());
    MatrixStack::Push(s_Stacks[kGLStackProjection], device.GetDeviceProjectionMatrix());
    if (device.GetSinglePassStereo() == 0)
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int32_t k = 0; k < 3; ++k)
        {
            Matrix4x4f matrix;
            device.GetStereoMatrix(eye, kStereoKinds[k], &matrix);
            MatrixStack::Push(StereoStack(eye, k), matrix);
        }
}

void PopMatrix()
{
    GfxDevice& device = GetGfxDevice();
    MatrixStack::Pop(s_Stacks[kGLStackWorld]);
    MatrixStack::Pop(s_Stacks[kGLStackView]);
    MatrixStack::Pop(s_Stacks[kGLStackProjection]);
    // The tops go back even after an empty pop: entry 0 holds the first push or the identity.
    device.SetProjectionMatrix(MatrixStack::Top(s_Stacks[kGLStackProjection]));
    device.SetViewMatrix(MatrixStack::Top(s_Stacks[kGLStackView]));
    device.SetWorldMatrix(MatrixStack::Top(s_Stacks[kGLStackWorld]));
    if (device.GetSinglePassStereo() == 0)
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
        for (int32_t k = 0; k < 3; ++k)
        {
            MatrixStack& stack = StereoStack(eye, k);
            MatrixStack::Pop(stack);
            device.SetStereoMatrix(eye, kStereoKinds[k], MatrixStack::Top(stack));
        }
}

void LoadOrtho()
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.MakeOrthographic(0, 1, 0, 1, -1, 100);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(kIdentity);
    if (device.GetSinglePassStereo() == 0)
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, 0, device.GetDeviceProjectionMatrix());
        device.SetStereoMatrix(eye, 1, kIdentity);
        device.SetStereoMatrix(eye, 4, kIdentity);
    }
}

void Begin(int32_t mode)
{
    const int32_t primitive = DevicePrimitiveOf(mode);
    if (primitive < 0)
        Scripting::RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    GetGfxDevice().ImmediateBegin(primitive, uint32_t(GetImmediateModePassCache().passResult));
}

void End() { GetGfxDevice().ImmediateEnd(); }

void Vertex3(float x, float y, float z) { GetGfxDevice().ImmediateVertex(x, y, z); }

void TexCoord3(float x, float y, float z) { GetGfxDevice().ImmediateTexCoordAll(x, y, z); }

void GLClear_Injected(ScriptingBool clearDepth, ScriptingBool clearColor, const ColorRGBAf* color, float depth)
{
    // Clear flags: 1 colour, 2 depth, 4 stencil; depth always goes with stencil here.
    uint32_t flags = 0;
    if (clearColor != 0)
        flags |= 1;
    if (clearDepth != 0)
        flags |= 2 | 4;
    GraphicsHelper::Clear(flags, *color, depth, 0, ShaderStateContext::GetGlobal());
}
} // namespace GLBindings

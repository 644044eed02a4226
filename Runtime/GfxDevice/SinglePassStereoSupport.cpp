#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
DefaultGfxDeviceImpl s_DefaultImpl;

// The device kind whose back end fills no int32 eye-index buffers.
const int32_t kRendererWithoutEyeIndexBuffers = 21;
// The plug-in capability that draws both eyes of a side-by-side draw itself.
const int32_t kPluginDrawsBothEyes = 8;

enum : uint32_t
{
    kOffsetProjection = 0,
    kOffsetView = 128,
    kOffsetInverseView = 256,
    kOffsetViewProjection = 384,
    kOffsetCameraProjection = 512,
    kOffsetInverseCameraProjection = 640,
    kOffsetWorldToCamera = 768,
    kOffsetCameraToWorld = 896,
    kOffsetCameraPosition = 1024,
    kOffsetScaleOffset = 1056,
};

// The constant buffers the record fills, with their sizes.
enum StereoBuffer
{
    kBufferGlobals,
    kBufferGlobalsLeftRight,
    kBufferEyeIndex,
    kBufferEyeIndexLeft,
    kBufferEyeIndexRight,
    kBufferEyeIndices,
    kBufferEyeIndicesLeftRight,
    kBufferDrawCallInfo,
    kStereoBufferCount
};
struct StereoBufferName
{
    const char* name;
    uint32_t size;
};
const StereoBufferName kStereoBuffers[kStereoBufferCount] = {
    {"VexalStereoGlobals", 1088},
    {"VexalStereoGlobals_LeftRight", 1088},
    {"VexalStereoEyeIndex", 16},
    {"VexalEyeIndex_Left", 16},
    {"VexalEyeIndex_Right", 16},
    {"VexalStereoEyeIndices", 32},
    {"VexalStereoEyeIndices_LeftRight", 32},
    {"VexalDrawCallInfo", 16},
};

int32_t BufferName(StereoBuffer buffer) { return ResolveFastPropertyName(kStereoBuffers[buffer].name).index; }
uint32_t BufferSize(StereoBuffer buffer) { return kStereoBuffers[buffer].size; }
uint64_t BufferKey(StereoBuffer buffer) { return MakeConstantBufferKey(uint32_t(BufferName(buffer)), BufferSize(buffer)); }

bool IsEyeIndex(int32_t eye) { return eye >= kStereoEyeLeft && eye <= kStereoEyeNone; }

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r.MultiplyInPlace(b);
    return r;
}

// Eyes 0 and 1 live in image 1; the single view (eye 2) in image 0, at the left eye's slots.
int32_t ImageOf(int32_t eye) { return eye == kStereoEyeNone ? 0 : 1; }
int32_t StoredEye(int32_t eye) { return eye == kStereoEyeNone ? 0 : eye; }
uint32_t EyeOffset(int32_t eye, uint32_t offset) { return offset + (eye == kStereoEyeRight ? 64u : 0u); }
} // namespace

SinglePassStereoSupport::SinglePassStereoSupport() : m_Impl(&s_DefaultImpl)
{
    std::memset(m_Images, 0, sizeof(m_Images));
    std::memset(m_SavedImage, 0, sizeof(m_SavedImage));
    std::memset(static_cast<void*>(m_Eyes), 0, sizeof(m_Eyes));
}

int32_t SinglePassStereoSupport::Mode() const { return m_Device != nullptr ? m_Device->GetSinglePassStereo() : 0; }
int32_t SinglePassStereoSupport::ActiveEyeMask() const { return m_Device != nullptr ? m_Device->GetActiveStereoEye() : 3; }

void SinglePassStereoSupport::WriteImageMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix)
{
    std::memcpy(m_Images[image] + offset, matrix.GetPtr(), sizeof(Matrix4x4f));
    m_Impl->StereoWriteMatrix(image, offset, matrix);
}

void SinglePassStereoSupport::WriteImageVector(int32_t image, uint32_t offset, const Vector4f& vector)
{
    std::memcpy(m_Images[image] + offset, &vector, sizeof(Vector4f));
    m_Impl->StereoWriteVector(image, offset, vector);
}

Matrix4x4f SinglePassStereoSupport::ImageMatrix(int32_t image, uint32_t offset) const
{
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), m_Images[image] + offset, sizeof(Matrix4x4f));
    return m;
}

void SinglePassStereoSupport::Init(ISinglePassStereoImpl* impl, GfxDevice& device)
{
    if (impl != nullptr)
        m_Impl = impl;
    m_Device = &device;
    // Every stereo buffer name enters the property-name table, the draw-call record's too.
    for (int i = 0; i < kStereoBufferCount; ++i)
        BufferName(StereoBuffer(i));

    const Vector4f scaleOffsets[2][2] = {{{1, 1, 0, 0}, {1, 1, 0, 0}}, {{0.5f, 1, 0, 0}, {0.5f, 1, 0.5f, 0}}};
    for (int image = 0; image < 2; ++image)
        for (int eye = 0; eye < 2; ++eye)
            std::memcpy(m_Images[image] + kOffsetScaleOffset + 16 * eye, &scaleOffsets[image][eye], sizeof(Vector4f));
    m_Impl->StereoUpdateConstantBuffer(0, BufferName(kBufferGlobals), m_Images[0]);
    m_Impl->StereoUpdateConstantBuffer(1, BufferName(kBufferGlobalsLeftRight), m_Images[1]);
    device.SetStereoConstantBufferRange(BufferName(kBufferGlobalsLeftRight), BufferName(kBufferGlobalsLeftRight), BufferName(kBufferGlobals),
                                        BufferSize(kBufferGlobals));

    if (m_Impl->m_EyeIndices)
    {
        const float zeros[8] = {};
        const float leftRight[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        device.UpdateConstantBuffer(BufferKey(kBufferEyeIndices), zeros, BufferSize(kBufferEyeIndices));
        device.UpdateConstantBuffer(BufferKey(kBufferEyeIndicesLeftRight), leftRight, BufferSize(kBufferEyeIndicesLeftRight));
        device.SetStereoConstantBufferRange(BufferName(kBufferEyeIndicesLeftRight), BufferName(kBufferEyeIndicesLeftRight),
                                            BufferName(kBufferEyeIndices), BufferSize(kBufferEyeIndices));
    }
    else
    {
        if (device.GetRenderer() != kRendererWithoutEyeIndexBuffers)
        {
            const int32_t zeros[4] = {}, left[4] = {0, 0, 0, 0}, right[4] = {1, 0, 0, 0};
            device.UpdateConstantBuffer(BufferKey(kBufferEyeIndex), zeros, BufferSize(kBufferEyeIndex));
            device.UpdateConstantBuffer(BufferKey(kBufferEyeIndexLeft), left, BufferSize(kBufferEyeIndexLeft));
            device.UpdateConstantBuffer(BufferKey(kBufferEyeIndexRight), right, BufferSize(kBufferEyeIndexRight));
        }
        device.SetStereoConstantBufferRange(BufferName(kBufferEyeIndexLeft), BufferName(kBufferEyeIndexRight), BufferName(kBufferEyeIndex),
                                            BufferSize(kBufferEyeIndex));
    }

    device.SetSinglePassStereo(0);
    m_CurrentEye = kStereoEyeNone;
    device.SetActiveStereoEye(3);
    m_Saved = 0;
    m_Mirror = 0;
}

void SinglePassStereoSupport::StoreStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    if (!IsEyeIndex(eye))
        return;
    EyeMatrices& m = m_Eyes[StoredEye(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection:
            m.projection = matrix;
            m.deviceProjection = matrix;
            if (m_Device != nullptr)
                m_Device->CalculateDeviceProjectionMatrix(m.deviceProjection, GetGraphicsCaps().usesOpenGLClipSpace, m_Device->GetInvertProjectionMatrix());
            break;
        case kStereoMatrixView:
            m.view = matrix;
            UpdateViewProjection(eye, false);
            break;
        case kStereoMatrixWorldToCamera: m.worldToCamera = matrix; break;
        case kStereoMatrixCameraToWorld: m.cameraToWorld = matrix; break;
        case kStereoMatrixCameraProjection: m.cameraProjection = matrix; break;
        case kStereoMatrixInverseCameraProjection: m.inverseCameraProjection = matrix; break;
        default: ErrorString("Trying to set an unsupported stereo matrix."); return;
    }
    if (eye == kStereoEyeNone && m_Mirror)
        for (int32_t e : {kStereoEyeLeft, kStereoEyeRight})
        {
            m_Eyes[e].view = matrix;
            UpdateViewProjection(e, false);
        }
}

void SinglePassStereoSupport::WriteStereoMatrixStep(int32_t eye, int32_t kind)
{
    if (!IsEyeIndex(eye))
        return;
    const EyeMatrices& m = m_Eyes[StoredEye(eye)];
    const int32_t image = ImageOf(eye);
    switch (kind)
    {
        case kStereoMatrixProjection: WriteImageMatrix(image, EyeOffset(eye, kOffsetProjection), m.deviceProjection); break;
        case kStereoMatrixView:
        {
            WriteImageMatrix(image, EyeOffset(eye, kOffsetView), m.view);
            Matrix4x4f inverse;
            InvertMatrixAffine(m.view, inverse);
            WriteImageMatrix(image, EyeOffset(eye, kOffsetInverseView), inverse);
            WriteImageMatrix(image, EyeOffset(eye, kOffsetViewProjection),
                             Product(ImageMatrix(image, EyeOffset(eye, kOffsetProjection)), ImageMatrix(image, EyeOffset(eye, kOffsetView))));
            break;
        }
        case kStereoMatrixWorldToCamera: WriteImageMatrix(image, EyeOffset(eye, kOffsetWorldToCamera), m.worldToCamera); break;
        case kStereoMatrixCameraProjection: WriteImageMatrix(image, EyeOffset(eye, kOffsetCameraProjection), m.cameraProjection); break;
        case kStereoMatrixInverseCameraProjection:
            WriteImageMatrix(image, EyeOffset(eye, kOffsetInverseCameraProjection), m.inverseCameraProjection);
            break;
        case kStereoMatrixCameraToWorld:
        {
            WriteImageMatrix(image, EyeOffset(eye, kOffsetCameraToWorld), m.cameraToWorld);
            const Vector4f position(m.cameraToWorld[12], m.cameraToWorld[13], m.cameraToWorld[14], 1.0f);
            WriteImageVector(image, kOffsetCameraPosition + (eye == kStereoEyeRight ? 16u : 0u), position);
            break;
        }
        default: ErrorString("Invalid param to SetStereoMatrix()"); break;
    }
}

void SinglePassStereoSupport::SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix)
{
    StoreStereoMatrix(eye, kind, matrix);
    WriteStereoMatrixStep(eye, kind);
}

void SinglePassStereoSupport::GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f* out) const
{
    if (!IsEyeIndex(eye))
        return;
    const EyeMatrices& m = m_Eyes[StoredEye(eye)];
    switch (kind)
    {
        case kStereoMatrixProjection: *out = m.projection; break;
        case kStereoMatrixView: *out = m.view; break;
        case kStereoMatrixViewProjection: *out = m.viewProjection; break;
        case kStereoMatrixWorldToCamera: *out = m.worldToCamera; break;
        case kStereoMatrixCameraToWorld: *out = m.cameraToWorld; break;
        case kStereoMatrixCameraProjection: *out = m.cameraProjection; break;
        case kStereoMatrixInverseCameraProjection: *out = m.inverseCameraProjection; break;
        default: ErrorString("Trying to get an unsupported stereo matrix."); break;
    }
}

void SinglePassStereoSupport::UpdateViewProjection(int32_t eye, bool storeOnly)
{
    if (!IsEyeIndex(eye))
        return;
    EyeMatrices& m = m_Eyes[StoredEye(eye)];
    m.viewProjection = Product(m.deviceProjection, m.view);
    if (storeOnly)
        return;
    const int32_t image = ImageOf(eye);
    WriteImageMatrix(image, EyeOffset(eye, kOffsetViewProjection),
                     Product(ImageMatrix(image, EyeOffset(eye, kOffsetProjection)), ImageMatrix(image, EyeOffset(eye, kOffsetView))));
}

void SinglePassStereoSupport::SetEyeViewport(int32_t eye, const RectInt& rect, bool deferred)
{
    if (eye != kStereoEyeLeft && eye != kStereoEyeRight)
        return;
    m_EyeViewports[eye] = rect;
    if (!deferred && Mode() == 1 && eye == m_CurrentEye)
        m_Impl->StereoSetViewport(rect);
}

void SinglePassStereoSupport::SetEyeScissorRects(const RectInt& left, const RectInt& right)
{
    m_Impl->StereoEnableScissor(left, right);
    m_EyeScissors[0] = left;
    m_EyeScissors[1] = right;
    if (m_CurrentEye == kStereoEyeLeft || m_CurrentEye == kStereoEyeRight)
        m_Impl->StereoSetScissorRect(m_EyeScissors[m_CurrentEye]);
}

void SinglePassStereoSupport::SaveGlobals()
{
    std::memcpy(m_SavedImage, m_Images[1], kStereoGlobalsSize);
    m_Saved = 1;
}

void SinglePassStereoSupport::RestoreGlobals()
{
    std::memcpy(m_Images[1], m_SavedImage, kStereoGlobalsSize);
    m_Impl->StereoWriteGlobals(1, m_Images[1]);
    m_Saved = 0;
}

void SinglePassStereoSupport::SetMode(int32_t mode)
{
    const int32_t previous = Mode();
    if (mode != 0)
    {
        if (mode == 1)
            m_Impl->StereoSetViewport(m_EyeViewports[0]);
        m_CurrentEye = kStereoEyeLeft;
    }
    else
    {
        if (previous == 1 && m_Device != nullptr)
            m_Impl->StereoSetViewport(m_Device->GetViewport());
        m_CurrentEye = kStereoEyeNone;
    }
    if (m_Device != nullptr)
    {
        m_Device->m_SinglePassStereoMode = mode;
        m_Device->m_StateDirty = 1;
    }
}

void SinglePassStereoSupport::OnRenderTargetsChanged(int32_t mode)
{
    if (m_Device == nullptr)
        return;
    m_Device->m_SinglePassStereoMode = mode;
    m_Device->m_StateDirty = 1;
}

void SinglePassStereoSupport::SwitchEye()
{
    m_CurrentEye = m_CurrentEye == kStereoEyeLeft ? kStereoEyeRight : kStereoEyeLeft;
    m_Impl->StereoSetViewport(m_EyeViewports[m_CurrentEye]);
    if (m_Device != nullptr && m_Device->IsScissorEnabled())
        m_Impl->StereoSetScissorRect(m_EyeScissors[m_CurrentEye]);
    m_Impl->StereoSelectEye(m_CurrentEye, true);
}

void SinglePassStereoSupport::BeforeDraw()
{
    const int32_t mask = ActiveEyeMask();
    const int32_t mode = Mode();
    if (mask != 3 && (mode == 2 || mode == 3))
    {
        m_Instanced = mask != 1 ? 1 : 0;
        // The eye left out draws nothing: its projections are zero for this draw.
        const bool hideRight = (mask & 1) != 0;
        const Matrix4x4f zero = Matrix4x4f();
        m_Impl->StereoWriteMatrix(1, hideRight ? 64u : 0u, zero);
        m_Impl->StereoWriteMatrix(1, hideRight ? 448u : 384u, zero);
        if (mask == 2)
        {
            m_Impl->StereoSetViewport(m_EyeViewports[1]);
            if (m_Device != nullptr && m_Device->IsScissorEnabled())
                m_Impl->StereoSetScissorRect(m_EyeScissors[1]);
        }
    }
    if (mode == 1 && m_Device != nullptr && m_Device->GetRenderer() == kRendererWithoutEyeIndexBuffers &&
        (m_CurrentEye == kStereoEyeLeft || m_CurrentEye == kStereoEyeRight))
        m_Impl->StereoSetViewport(m_EyeViewports[m_CurrentEye]);
    m_Impl->StereoSelectEye(m_CurrentEye, false);
}

void SinglePassStereoSupport::AfterDraw()
{
    const int32_t mask = ActiveEyeMask();
    const int32_t mode = Mode();
    if (mask == 3 || (mode != 2 && mode != 3))
        return;
    m_Instanced = 1;
    const uint32_t projection = (mask & 1) != 0 ? 64u : 0u;
    const uint32_t viewProjection = (mask & 1) != 0 ? 448u : 384u;
    m_Impl->StereoWriteMatrix(1, projection, ImageMatrix(1, projection));
    m_Impl->StereoWriteMatrix(1, viewProjection, ImageMatrix(1, viewProjection));
    if (mask == 2)
    {
        m_Impl->StereoSetViewport(m_EyeViewports[0]);
        if (m_Device != nullptr && m_Device->IsScissorEnabled())
            m_Impl->StereoSetScissorRect(m_EyeScissors[0]);
    }
}

void SinglePassStereoSupport::Draw(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                   int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    auto draw = [&](bool instanced) {
        m_Impl->StereoDrawBuffers(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration, instanced);
    };
    const int32_t mode = Mode();
    if (mode == 0 || mode == 3)
        draw(false);
    else if (mode == 2)
        draw(m_Instanced != 0);
    else if (mode == 1)
    {
        const int32_t mask = ActiveEyeMask();
        if (mask == 3 && QueryRenderHooks(kPluginDrawsBothEyes, 1))
        {
            draw(false);
            return;
        }
        const int32_t currentBit = m_CurrentEye == kStereoEyeLeft ? 1 : 2;
        if ((mask & currentBit) != 0)
            draw(false);
        if ((mask & (3 - currentBit)) != 0)
        {
            SwitchEye();
            draw(false);
        }
    }
}

void SinglePassStereoSupport::WriteSingleViewView(const Matrix4x4f& view, const Matrix4x4f& inverseView, const Matrix4x4f& viewProjection)
{
    m_Impl->StereoWriteMatrix(0, kOffsetView, view);
    m_Impl->StereoWriteMatrix(0, kOffsetInverseView, inverseView);
    m_Impl->StereoWriteMatrix(0, kOffsetViewProjection, viewProjection);
}

void SinglePassStereoSupport::WriteSingleViewProjection(const Matrix4x4f& projection) { m_Impl->StereoWriteMatrix(0, kOffsetProjection, projection); }

void SinglePassStereoSupport::WriteSingleViewViewProjection(const Matrix4x4f& viewProjection)
{
    m_Impl->StereoWriteMatrix(0, kOffsetViewProjection, viewProjection);
}

void SinglePassStereoSupport::WriteSingleViewInvertedProjection(const Matrix4x4f& projection, const Matrix4x4f& viewProjection)
{
    m_Impl->StereoWriteMatrix(0, kOffsetProjection, projection);
    m_Impl->StereoWriteMatrix(0, kOffsetViewProjection, viewProjection);
}

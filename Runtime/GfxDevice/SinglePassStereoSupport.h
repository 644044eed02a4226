#pragma once
// The stereo bookkeeping every graphics device embeds: both eyes' matrices, viewports and
// scissor rectangles, mirrored into the two stereo constant-buffer images that shaders read,
// and the draws of the single-pass stereo modes. It writes to the GPU only through the back
// end's ISinglePassStereoImpl.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxBuffer;
class GfxDevice;
class VertexDeclaration;
struct GfxDrawArgs;

// What the stereo record writes through. The operations carry a Stereo prefix because back
// ends implement this beside GfxDevice, whose SetViewport and DrawBuffers mean other things.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void StereoSetViewport(const RectInt& rect) = 0;
    virtual void StereoEnableScissor(const RectInt& left, const RectInt& right) = 0;
    virtual void StereoSetScissorRect(const RectInt& rect) = 0;
    virtual void StereoSelectEye(int32_t eye, bool afterSwitch) = 0;
    virtual void StereoUpdateConstantBuffer(int32_t buffer, int32_t nameID, const uint8_t* image) = 0;
    virtual void StereoWriteGlobals(int32_t buffer, const uint8_t* image) = 0;
    virtual void StereoWriteMatrix(int32_t buffer, uint32_t offset, const Matrix4x4f& matrix) = 0;
    virtual void StereoWriteVector(int32_t buffer, uint32_t offset, const Vector4f& vector) = 0;
    virtual void StereoDrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                   int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration,
                                   bool instanced) = 0;

    // Selects the float eye-index buffers over the int32 ones.
    bool m_EyeIndices = false;
};

// Serves every record until a back end passes its own.
class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
public:
    void StereoSetViewport(const RectInt&) override {}
    void StereoEnableScissor(const RectInt&, const RectInt&) override {}
    void StereoSetScissorRect(const RectInt&) override {}
    void StereoSelectEye(int32_t, bool) override {}
    void StereoUpdateConstantBuffer(int32_t, int32_t, const uint8_t*) override {}
    void StereoWriteGlobals(int32_t, const uint8_t*) override {}
    void StereoWriteMatrix(int32_t, uint32_t, const Matrix4x4f&) override {}
    void StereoWriteVector(int32_t, uint32_t, const Vector4f&) override {}
    void StereoDrawBuffers(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t, const GfxDrawArgs*, int32_t, VertexDeclaration*, bool) override {}
};

// Matrix kinds of the stereo matrix calls.
enum StereoMatrixKind : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixInverseCameraProjection = 17,
};

// Eye 2 addresses the single view: the left eye's stored matrices and buffer 0. Other eye
// values address nothing.
enum : int32_t
{
    kStereoEyeLeft = 0,
    kStereoEyeRight = 1,
    kStereoEyeNone = 2,
    kStereoGlobalsSize = 1088,
};

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    // Once per device; a null impl keeps the current one.
    void Init(ISinglePassStereoImpl* impl, GfxDevice& device);

    // The store step, then the write step.
    void SetStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    // The store step alone, as a threaded client keeps its main-thread copy.
    void StoreStereoMatrix(int32_t eye, int32_t kind, const Matrix4x4f& matrix);
    void GetStereoMatrix(int32_t eye, int32_t kind, Matrix4x4f* out) const;
    void UpdateViewProjection(int32_t eye, bool storeOnly);
    void SetEyeViewport(int32_t eye, const RectInt& rect, bool deferred);
    void SetEyeScissorRects(const RectInt& left, const RectInt& right);
    void SaveGlobals();
    void RestoreGlobals();
    // Called only when the mode changes; sets the device's mode.
    void SetMode(int32_t mode);
    // A device whose targets changed while a stereo mode is set: its state must be set again.
    void OnRenderTargetsChanged(int32_t mode);
    void BeforeDraw();
    void AfterDraw();
    void Draw(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
              const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration);
    void SwitchEye();

    // The device's single-view matrices, written at the left-eye slots of buffer 0; the image
    // keeps its values.
    void WriteSingleViewView(const Matrix4x4f& view, const Matrix4x4f& inverseView, const Matrix4x4f& viewProjection);
    void WriteSingleViewProjection(const Matrix4x4f& projection);
    void WriteSingleViewViewProjection(const Matrix4x4f& viewProjection);
    void WriteSingleViewInvertedProjection(const Matrix4x4f& projection, const Matrix4x4f& viewProjection);

    // While set, single-view view and projection changes also reach both eyes.
    void SetMirrorFlag(bool mirror) { m_Mirror = mirror ? 1 : 0; }
    bool GetMirrorFlag() const { return m_Mirror != 0; }
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    bool IsInstanced() const { return m_Instanced != 0; }
    bool IsSaved() const { return m_Saved != 0; }
    ISinglePassStereoImpl* GetImpl() const { return m_Impl; }
    // Image 0 single view ("VexalStereoGlobals"), image 1 per eye ("VexalStereoGlobals_LeftRight").
    const uint8_t* GetImage(int32_t index) const { return m_Images[index]; }

private:
    struct EyeMatrices
    {
        Matrix4x4f deviceProjection, view, viewProjection, worldToCamera, cameraToWorld, cameraProjection, inverseCameraProjection, projection;
    };

    void WriteStereoMatrixStep(int32_t eye, int32_t kind);
    void WriteImageMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix);
    void WriteImageVector(int32_t image, uint32_t offset, const Vector4f& vector);
    Matrix4x4f ImageMatrix(int32_t image, uint32_t offset) const;
    int32_t ActiveEyeMask() const;
    int32_t Mode() const;

    alignas(16) uint8_t m_Images[2][kStereoGlobalsSize];
    alignas(16) uint8_t m_SavedImage[kStereoGlobalsSize];
    RectInt m_EyeViewports[2];
    RectInt m_EyeScissors[2];
    EyeMatrices m_Eyes[2];
    int32_t m_CurrentEye = kStereoEyeNone;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device = nullptr;
    uint8_t m_Mirror = 0;
    uint8_t m_Saved = 0;
    uint8_t m_Instanced = 1;
};

#pragma once
// The built-in values billboard shaders read to face the camera (or the camera plane): the
// orientation vectors, the camera parameters and the "BILLBOARD_FACE_CAMERA_POS" keyword, and
// a scope that saves and restores them around a pass that looks from elsewhere (shadows).
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct BuiltinParamValues;
struct ShaderKeywordSet;

enum BillboardProperty
{
    kBillboardTangent,
    kBillboardNormal,
    kBillboardCameraParams,
    kBillboardInfo,
    kBillboardSize,
    kBillboardImageTexCoords,
    kBillboardPropertyCount,
};

struct BillboardVectors
{
    Vector3f normal;
    Vector3f tangent;
    float angle; // of the tangent about the up axis, in [0, 2 pi)
};

// From the view matrix's forward row; looking straight along the up axis the tangent is the
// view's right row.
BillboardVectors ComputeBillboardVectors(const Matrix4x4f& view);

// The property name ids of the billboard properties and the keyword's index; registered on
// first use.
int32_t GetBillboardPropertyName(BillboardProperty property);
int GetBillboardFaceCameraKeyword();

void SetupBillboardBuiltins(ShaderKeywordSet& keywords, BuiltinParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& view,
                            const Vector3f& cameraPosition);

class BillboardScope
{
public:
    BillboardScope(ShaderKeywordSet& keywords, BuiltinParamValues& builtins);
    ~BillboardScope();
    BillboardScope(const BillboardScope&) = delete;
    BillboardScope& operator=(const BillboardScope&) = delete;

    void Setup(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition);

private:
    ShaderKeywordSet* m_Keywords;
    BuiltinParamValues* m_Builtins;
    Vector4f m_SavedNormal;
    Vector4f m_SavedTangent;
    Vector4f m_SavedCameraParams;
    bool m_SavedKeyword;
    bool m_Modified = false;
};

#include "Runtime/Graphics/Helpers/Billboards.h"
#include <cmath>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace
{
// Positions of the three values in the device's built-in vector block.
enum : int
{
    kBuiltinBillboardNormal = 108,
    kBuiltinBillboardTangent = 109,
    kBuiltinBillboardCameraParams = 110,
};

const char* const kPropertyNames[kBillboardPropertyCount] = {"vexal_BillboardTangent", "vexal_BillboardNormal", "vexal_BillboardCameraParams",
                                                             "vexal_BillboardInfo", "vexal_BillboardSize", "vexal_BillboardImageTexCoords"};
FastPropertyName s_PropertyNames[kBillboardPropertyCount];
} // namespace

VX_REGISTER_AT_START(BillboardPropertyNames)
{
    for (int i = 0; i < kBillboardPropertyCount; ++i)
        s_PropertyNames[i].Init(kPropertyNames[i]);
}

int32_t GetBillboardPropertyName(BillboardProperty property) { return s_PropertyNames[property].index; }

int GetBillboardFaceCameraKeyword() { return ShaderKeywordRegistry::Register("BILLBOARD_FACE_CAMERA_POS", KeywordTypeEngine); }

BillboardVectors ComputeBillboardVectors(const Matrix4x4f& view)
{
    const Vector3f forward(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
    const Vector3f up(0, 1, 0);
    Vector3f tangent = Cross(forward, up);
    if (SqrMagnitude(tangent) <= 1e-6f)
        tangent = Vector3f(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2));
    else
        tangent = Normalize(tangent);
    BillboardVectors v;
    v.tangent = tangent;
    v.normal = Normalize(Cross(up, tangent));
    v.angle = std::atan2(-tangent.x, tangent.z);
    if (v.angle < 0.0f)
        v.angle += 6.2831855f;
    return v;
}

void SetupBillboardBuiltins(ShaderKeywordSet& keywords, BuiltinParamValues& builtins, bool faceCameraPosition, const Matrix4x4f& view,
                            const Vector3f& cameraPosition)
{
    const int keyword = GetBillboardFaceCameraKeyword();
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    const BillboardVectors v = ComputeBillboardVectors(view);
    builtins.vectors[kBuiltinBillboardNormal] = Vector4f(v.normal.x, v.normal.y, v.normal.z, 0.0f);
    builtins.vectors[kBuiltinBillboardTangent] = Vector4f(v.tangent.x, v.tangent.y, v.tangent.z, 0.0f);
    builtins.vectors[kBuiltinBillboardCameraParams] = Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, v.angle);
    builtins.changed = 1;
}

BillboardScope::BillboardScope(ShaderKeywordSet& keywords, BuiltinParamValues& builtins)
    : m_Keywords(&keywords), m_Builtins(&builtins), m_SavedNormal(builtins.vectors[kBuiltinBillboardNormal]),
      m_SavedTangent(builtins.vectors[kBuiltinBillboardTangent]), m_SavedCameraParams(builtins.vectors[kBuiltinBillboardCameraParams]),
      m_SavedKeyword(keywords.IsEnabled(GetBillboardFaceCameraKeyword()))
{
}

BillboardScope::~BillboardScope()
{
    if (!m_Modified)
        return;
    const int keyword = GetBillboardFaceCameraKeyword();
    if (m_SavedKeyword)
        m_Keywords->Enable(keyword);
    else
        m_Keywords->Disable(keyword);
    m_Builtins->vectors[kBuiltinBillboardNormal] = m_SavedNormal;
    m_Builtins->vectors[kBuiltinBillboardTangent] = m_SavedTangent;
    m_Builtins->vectors[kBuiltinBillboardCameraParams] = m_SavedCameraParams;
    m_Builtins->changed = 1;
}

void BillboardScope::Setup(bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& cameraPosition)
{
    SetupBillboardBuiltins(*m_Keywords, *m_Builtins, faceCameraPosition, view, cameraPosition);
    m_Modified = true;
}

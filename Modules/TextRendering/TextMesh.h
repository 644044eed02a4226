#pragma once
// TextMesh: the component that shows a text in the world through its game object's mesh
// renderer, by copying a cached text mesh into a mesh of its own.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/CoreString.h"


namespace TextRendering
{
class Font;
class CachedTextMesh;

inline constexpr int32_t kTextMeshClassID = 102;
// Text of this many UTF-8 bytes or more is cut to one byte less.
inline constexpr size_t kMaxTextMeshBytes = 16384;

class TextMesh : public Vexal::Component
{
    VX_DECLARE_OBJECT(TextMesh, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextMesh(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    ~TextMesh() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;

    // Builds or refreshes the mesh and hands it to the game object's mesh renderer.
    void ApplyToMesh();
    // Null until the first ApplyToMesh.
    Mesh* GetMesh() const { return m_Mesh.Get(); }

    core::string m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_RichText = true;

private:
    PPtr<Mesh> m_Mesh;
};

// The entry's quads through `matrix` into `mesh`, one sub-mesh per material; an entry past what
// 16-bit indices reach leaves the mesh empty with an error.
void FillTextMeshGeometry(Mesh& mesh, const CachedTextMesh& entry, const Matrix4x4f& matrix);
} // namespace TextRendering

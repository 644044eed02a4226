#pragma once
// UI::CanvasRenderer: the component every visible UI element carries — its mesh, materials,
// textures, colour, clipping and cull flags — which records what changed in a dirty mask and
// copies only that into its instruction sources when its canvas updates.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/UI/Canvas.h"

class Mesh;
class Material;
class Texture;

namespace UI
{
enum CanvasRendererDirtyBits : uint16_t
{
    kDirtyRects = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipping = 0x010,
    kDirtyMesh = 0x020,
    kDirtyColor = 0x040,
    kDirtyAlpha = 0x080,
    kDirtySlot = 0x100,
    kDirtyCull = 0x200,
    kDirtyInactive = 0x400,
    kDirtyMoved = 0x800,
};

// The managed element classes of the vertex-stream lists, for the arrays the stream operations make.
struct UIVertexStreamClasses
{
    ScriptingClassPtr vector2, vector3, vector4, color32, int32, uiVertex;
};
// From the core module's table, the scripting runtime's Int32 and the text rendering module's table.
UIVertexStreamClasses GetUIVertexStreamClasses();

class CanvasRenderer : public Vexal::Component
{
    VX_DECLARE_OBJECT(CanvasRenderer, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasRenderer(MemLabelId label, CreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeSystems();
    static void CleanupSystems();
    // The per-frame renderer steps: sibling-order changes, then moved transforms.
    static void ProcessTransformChanges();

    // Conversions between a managed list of UIVertex and separate managed stream lists.
    static void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0,
                                     ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
                                     ScriptingObjectPtr tangents, const UIVertexStreamClasses& classes = GetUIVertexStreamClasses());
    static void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices, const UIVertexStreamClasses& classes = GetUIVertexStreamClasses());
    // False, writing nothing, when an index is negative or not below the count of every stream.
    static bool CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0,
                                     ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3, ScriptingObjectPtr normals,
                                     ScriptingObjectPtr tangents, ScriptingObjectPtr indices, const UIVertexStreamClasses& classes = GetUIVertexStreamClasses());

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateMode mode) override;

    void SetMesh(Mesh* mesh);
    void Clear();
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return int32_t(m_Materials.size()); }
    void SetMaterial(Material* material, int32_t index);
    int32_t GetMaterialID(int32_t index) const { return size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : 0; }
    void SetPopMaterialCount(int32_t count);
    int32_t GetPopMaterialCount() const { return int32_t(m_PopMaterials.size()); }
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull != 0; }
    void SetCullTransparentMesh(bool cull) { m_CullTransparentMesh = cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    void SetHasPopInstruction(bool pop);
    bool GetHasPopInstruction() const { return m_HasPopInstruction != 0; }
    int32_t GetAbsoluteDepth() const { return m_MainSlot.IsRegistered() ? m_MainSlot.absoluteDepth : -1; }
    bool GetHasMoved();
    uint16_t GetDirtyMask() const { return m_DirtyMask; }

    Canvas* GetCanvas() const { return m_Canvas; }
    void SetCanvas(Canvas* canvas);
    void RegisterWithCanvas(Canvas& canvas, bool mainSlot);
    void SyncToCanvas();
    void TransformChanged();
    void UpdateCanvas();
    void HierarchyChanged();
    void MarkDirty(uint16_t bits);
    const UIRendererSlot& GetMainSlot() const { return m_MainSlot; }
    const UIRendererSlot& GetPopSlot() const { return m_PopSlot; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }

private:
    void UpdateContributions();
    void SyncSlot(UIRendererSlot& slot, bool pop, uint16_t mask);
    void SetSlotMaterial(std::vector<int32_t>& list, Material* material, int32_t index);
    void SetSlotMaterialCount(std::vector<int32_t>& list, int32_t count);
    void SetTransformInterest(bool interested);
    void DirtyCanvasesAbove(Canvas& canvas);

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* m_Mesh = nullptr;
    MinMaxAABB m_LocalBounds = EmptyUIBounds();
    std::vector<int32_t> m_Materials;
    std::vector<int32_t> m_PopMaterials;
    int32_t m_Texture = 0;
    int32_t m_AlphaTexture = 0;
    Vector4f m_TexelSize{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t m_Alpha8 = 0;
    uint16_t m_DirtyMask = 0;
    uint8_t m_Cull = 0;
    bool m_CullTransparentMesh = false; // "m_CullTransparentMesh"
    uint8_t m_RectClipping = 0;
    Rectf m_ClipRect;
    uint8_t m_HasPopInstruction = 0;
    Canvas* m_Canvas = nullptr;
    int32_t m_VertexContribution = 0;
    int32_t m_IndexContribution = 0;
    bool m_TransformInterest = false;
    UIRendererSlot m_MainSlot;
    UIRendererSlot m_PopSlot;
};

extern int32_t gCanvasRendererTRSChangeSystem;
extern int32_t gCanvasRendererSiblingChangeSystem;
extern int32_t gCanvasRendererParentHierarchyChangeSystem;
} // namespace UI

#pragma once
// The LOD group component: up to eight levels of detail, each a set of renderers, of which every
// camera shows the one that fits the group's size on its screen. While active it holds a record
// of the LOD group manager and marks its renderers' scene nodes with that record and their levels.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

// One level as stored: the screen height below which the next level takes over, its fade band
// and its renderers.
struct StoredLODLevel
{
    float relativeHeight = 0;
    float fadeWidth = 0;
    dynamic_array<PPtr<Renderer>> renderers{kMemRenderer};

    DECLARE_SERIALIZE(StoredLODLevel)
};

class LODGroup : public Behaviour
{
    VX_DECLARE_OBJECT(LODGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LODGroup(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    void ResetToDefaults() override;
    // Levels past the eighth are never shown; fade modes outside 0 to 2 read as no fading.
    void CheckConsistency() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void CleanupBeforeDestroy() override;

    // The manager's record, 0 while the group is not active.
    int32_t GetRecordIndex() const { return m_Data.managerIndex; }
    const LODGroupData& GetData() const { return m_Data; }

    Vector3f m_ReferencePoint{0, 0, 0};
    float m_Size = 1;
    int32_t m_FadeMode = kLODFadeNone;
    bool m_AnimateCrossFading = false;
    bool m_BillboardLastLevel = false;
    dynamic_array<StoredLODLevel> m_Levels{kMemRenderer};

private:
    // Marks (or, with record 0, unmarks) every listed renderer that exists.
    void MarkRenderers(uint32_t record);
    // Unmarks the renderers marked last, which hold this group's data: a renderer that left the
    // levels since, or outlives the group, must not point at it.
    void ReleaseMarkedRenderers();

    LODGroupData m_Data;
};

#include "Runtime/Graphics/LOD/LODGroup.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT(LODGroup, LODGroup, kTypeFlagsNone);

void LODGroup::ResetToDefaults()
{
    m_ReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1;
    m_FadeMode = kLODFadeNone;
    m_AnimateCrossFading = false;
    m_BillboardLastLevel = false;
    m_Levels.clear();
}

void LODGroup::CheckConsistency()
{
    if (m_FadeMode < kLODFadeNone || m_FadeMode > kLODFadeInLevelBlending)
        m_FadeMode = kLODFadeNone;
    if (m_Levels.size() > size_t(kMaximumLODLevels))
        m_Levels.resize_initialized(kMaximumLODLevels);
}

void LODGroup::AddToManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr || m_Data.managerIndex != 0)
        return;
    m_Data.gameObject = GetGameObjectPtr();
    m_Data.instanceID = GetInstanceID();
    m_Data.referencePoint = m_ReferencePoint;
    m_Data.size = m_Size;
    m_Data.fadeMode = m_FadeMode;
    m_Data.animateCrossFading = m_AnimateCrossFading;
    m_Data.billboardLastLevel = m_BillboardLastLevel;
    m_Data.levels.clear();
    for (size_t i = 0; i < m_Levels.size() && i < size_t(kMaximumLODLevels); ++i)
    {
        LODLevel& level = m_Data.levels.emplace_back();
        level.relativeHeight = m_Levels[i].relativeHeight;
        level.fadeWidth = m_Levels[i].fadeWidth;
        for (const PPtr<Renderer>& renderer : m_Levels[i].renderers)
            if (renderer.GetInstanceID() != 0)
                level.levelRenderers.push_back(renderer.GetInstanceID());
    }
    const int32_t record = manager->AddRecord(m_Data);
    Vector3f point = m_ReferencePoint;
    float size = m_Size;
    if (Transform* transform = m_Data.gameObject != nullptr ? m_Data.gameObject->QueryComponent<Transform>() : nullptr)
    {
        point = transform->TransformPoint(m_ReferencePoint);
        const Vector3f scale = transform->GetWorldScaleLossy();
        size *= std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    }
    manager->UpdateLODGroupParameters(record, m_Data, point, size);
    MarkRenderers(uint32_t(record));
}

void LODGroup::RemoveFromManager()
{
    if (m_Data.managerIndex == 0)
        return;
    MarkRenderers(0);
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->RemoveRecord(m_Data.managerIndex);
    m_Data.managerIndex = 0;
    m_Data.renderers.clear();
}

void LODGroup::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    ReleaseMarkedRenderers();
}

void LODGroup::ReleaseMarkedRenderers()
{
    // Each listed renderer is alive: a destroyed one takes itself off the list.
    for (Renderer* renderer : m_Data.renderers)
        renderer->SetLODMembership(0, 0, nullptr);
    m_Data.renderers.clear();
}

void LODGroup::MarkRenderers(uint32_t record)
{
    ReleaseMarkedRenderers();
    for (const LODLevel& level : m_Data.levels)
        for (int32_t id : level.levelRenderers)
        {
            Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id));
            if (renderer == nullptr)
                continue;
            int32_t index = 0;
            renderer->SetLODMembership(record, record != 0 ? m_Data.GetRendererLODMask(id, index) : 0, &m_Data);
            if (record != 0 && std::find(m_Data.renderers.begin(), m_Data.renderers.end(), renderer) == m_Data.renderers.end())
                m_Data.renderers.push_back(renderer);
        }
}

template <class TransferFunction>
void StoredLODLevel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(relativeHeight, "m_RelativeHeight");
    transfer.Transfer(fadeWidth, "m_FadeWidth");
    transfer.Transfer(renderers, "m_Renderers");
}

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_ReferencePoint);
    TRANSFER(m_Size);
    TRANSFER(m_FadeMode);
    TRANSFER(m_AnimateCrossFading);
    TRANSFER(m_BillboardLastLevel);
    transfer.Align();
    TRANSFER(m_Levels);
}
IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

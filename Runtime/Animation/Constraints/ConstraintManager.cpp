#include "Runtime/Animation/Constraints/ConstraintManager.h"
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include "Runtime/Animation/Constraints/ConstraintComponent.h"
#include "Runtime/Animation/Constraints/ConstraintSolve.h"
#include "Runtime/Animation/Constraints/TransformHierarchyWrites.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"

namespace
{
ConstraintManager* s_Manager = nullptr;

void UpdateConstraints()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

IConstraint* EligibleConstraint(Vexal::Component* component)
{
    IConstraint* constraint = dynamic_cast<IConstraint*>(component);
    return constraint != nullptr && constraint->IsConstraintActive() && !constraint->GetSources().empty() ? constraint : nullptr;
}

typedef std::unordered_set<IConstraint*> ConstraintSet;

void AddEligibleOf(GameObject& go, ConstraintSet& set)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (IConstraint* c = EligibleConstraint(go.GetComponentPtrAtIndex(i)))
            set.insert(c);
}

void CollectSubtree(Transform& transform, ConstraintSet& set)
{
    GameObject& go = transform.GetGameObject();
    if (go.IsActiveInHierarchy())
        AddEligibleOf(go, set);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectSubtree(*transform.GetChild(int(i)), set);
}

void CollectAncestors(Transform* transform, ConstraintSet& set)
{
    for (; transform != nullptr; transform = transform->GetParent())
        if (transform->GetGameObject().IsActiveInHierarchy())
            AddEligibleOf(transform->GetGameObject(), set);
}

// Every constraint on the sources' game objects or above them, and theirs in turn; each visited once.
void CollectDependencies(const IConstraint& constraint, ConstraintSet& dependencies)
{
    for (const ConstraintSource& source : constraint.GetSources())
    {
        Transform* transform = source.sourceTransform;
        if (transform == nullptr)
            continue;
        ConstraintSet above;
        CollectAncestors(transform, above);
        for (IConstraint* c : above)
            if (dependencies.insert(c).second)
                CollectDependencies(*c, dependencies);
    }
}

GameObject* GameObjectOf(Behaviour& behaviour) { return behaviour.GetGameObjectPtr(); }

TransformAccess AccessOf(Transform* transform) { return transform != nullptr ? transform->GetTransformAccess() : TransformAccess{nullptr, 0}; }

int32_t FreeAxes(bool applies, int32_t mode, int32_t mask) { return !applies || mode != 0 ? 7 : (mask & 7); }

void SolveGroup(const dynamic_array<ConstraintOrderEntry>& group)
{
    ConstraintJobBatch batch;
    batch.records.reserve(group.size());
    for (const ConstraintOrderEntry& entry : group)
        BuildConstraintJobData(*entry.constraint, *entry.behaviour, batch.records.emplace_back());
    batch.ResetResults();
    batch.rangeCount = ConfigureJobRanges(batch.ranges, int64_t(batch.records.size()), 1);
    if (GetJobQueue() != nullptr && batch.rangeCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &ConstraintSolveJob, &batch, uint32_t(batch.rangeCount));
        SyncJobFence(fence);
    }
    else
        for (int32_t j = 0; j < batch.rangeCount; ++j)
            ConstraintSolveJob(&batch, unsigned(j));

    for (size_t i = 0; i < batch.records.size(); ++i)
    {
        const TransformAccess& access = batch.records[i].constrained;
        if (access.hierarchy == nullptr)
            continue;
        TransformHierarchy& h = *access.hierarchy;
        const TransformTRS& current = h.localTransforms[access.index];
        const TransformTRS& solved = batch.solvedLocal[i];
        const int32_t channels = batch.solvedChannels[i];
        const Vector3f p = (channels & kConstraintChannelPosition) ? solved.GetPosition() : current.GetPosition();
        const Quaternionf r = (channels & kConstraintChannelRotation) ? solved.GetRotation() : current.GetRotation();
        const Vector3f s = (channels & kConstraintChannelScale) ? solved.GetScale() : current.GetScale();
        if (SetLocalTRSWithChangeFlags(h, access.index, p, r, s, 0))
            if (Transform* transform = h.transforms[access.index])
                transform->QueueHierarchyForChangeDispatch();
    }
}
} // namespace

void BuildConstraintJobData(const IConstraint& constraint, Behaviour& behaviour, ConstraintJobData& d)
{
    const float w = constraint.GetWeight();
    const bool applies = constraint.AppliesOffsets();
    const int32_t mode = constraint.GetEvaluationMode();
    const ConstraintComponentFields& f = constraint.GetFields();
    const float normalWeight = mode == 2 ? 1.0f : std::clamp(w, 0.0f, 1.0f);
    const bool offsetInForce = (applies && mode == 0) || mode == 3;
    const Vector3f zero(0.0f, 0.0f, 0.0f), one(1.0f, 1.0f, 1.0f);
    d = ConstraintJobData();
    d.scaleAtRest = one;
    d.scaleOffset = one;
    d.weight = normalWeight;
    const ConstraintComponentKind kind = constraint.GetConstraintComponentKind();
    switch (kind)
    {
        case ConstraintComponentKind::Position:
            d.kind = kConstraintPosition;
            d.translationAtRest = mode != 0 ? zero : f.atRest;
            d.translationOffset = offsetInForce ? f.offset : zero;
            d.translationAxes = FreeAxes(applies, mode, f.affectedAxes);
            break;
        case ConstraintComponentKind::Rotation:
            d.kind = kConstraintRotation;
            d.rotationAtRest = mode != 0 ? zero : f.atRest;
            d.rotationOffset = offsetInForce ? f.offset : zero;
            d.rotationAxes = FreeAxes(applies, mode, f.affectedAxes);
            break;
        case ConstraintComponentKind::Scale:
            d.kind = kConstraintScale;
            d.scaleAtRest = mode != 0 ? one : f.atRest;
            d.scaleOffset = offsetInForce ? f.offset : one;
            d.scaleAxes = FreeAxes(applies, mode, f.affectedAxes);
            break;
        case ConstraintComponentKind::Parent:
            d.kind = kConstraintParent;
            d.translationAtRest = mode != 0 ? zero : f.translationAtRest;
            d.rotationAtRest = mode != 0 ? zero : f.rotationAtRest;
            d.scaleOffset = zero; // the per-source offsets stand in
            d.translationAxes = FreeAxes(applies, mode, f.affectedAxes);
            d.rotationAxes = FreeAxes(applies, mode, f.affectedAxes >> 3);
            break;
        case ConstraintComponentKind::Aim:
            d.kind = kConstraintAim;
            d.rotationAtRest = mode != 0 ? zero : f.atRest;
            d.rotationOffset = offsetInForce ? f.offset : zero;
            d.rotationAxes = FreeAxes(applies, mode, f.affectedAxes);
            d.aimVector = f.aimVector;
            d.upVector = f.upVector;
            d.worldUpVector = f.worldUpVector;
            d.worldUpType = f.worldUpType;
            d.worldUpObject = AccessOf(f.worldUpObject);
            break;
        case ConstraintComponentKind::LookAt:
            d.kind = kConstraintAim;
            d.rotationAtRest = applies && mode == 0 ? f.atRest : zero;
            d.rotationOffset = offsetInForce ? f.offset : zero;
            d.weight = w;
            d.rotationAxes = 7;
            d.aimVector = Vector3f(0.0f, 0.0f, 1.0f);
            d.upVector = f.upVector;
            d.worldUpType = f.useUpObject ? kWorldUpObject : kWorldUpScene;
            d.worldUpObject = AccessOf(f.worldUpObject);
            break;
    }
    if (GameObject* go = GameObjectOf(behaviour))
        d.constrained = AccessOf(go->QueryComponent<Transform>());
    const dynamic_array<ConstraintSource>& sources = constraint.GetSources();
    for (size_t j = 0; j < sources.size(); ++j)
    {
        Transform* transform = sources[j].sourceTransform;
        if (transform == nullptr)
            continue;
        d.sources.push_back(transform->GetTransformAccess());
        d.sourceWeights.push_back(sources[j].weight);
        if (kind == ConstraintComponentKind::Parent)
        {
            d.sourceTranslationOffsets.push_back(j < f.translationOffsets.size() ? f.translationOffsets[j] : zero);
            d.sourceRotationOffsets.push_back(j < f.rotationOffsets.size() ? f.rotationOffsets[j] : zero);
        }
    }
    if (kind != ConstraintComponentKind::Parent)
    {
        d.sourceTranslationOffsets.resize_filled(d.sources.size(), zero);
        d.sourceRotationOffsets.resize_filled(d.sources.size(), zero);
    }
}

dynamic_array<dynamic_array<ConstraintOrderEntry>> OrderConstraints(dynamic_array<ConstraintOrderEntry>& entries)
{
    // The last constraint of a game object ranks 1, the one before it 2, and so on.
    std::unordered_map<GameObject*, int32_t> perObject;
    for (size_t i = entries.size(); i-- > 0;)
        entries[i].key = ++perObject[GameObjectOf(*entries[i].behaviour)];
    // Constraints below a game object run before it.
    dynamic_array<int32_t> baseKeys(entries.size(), kMemDynamicArray);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        GameObject* go = GameObjectOf(*entries[i].behaviour);
        ConstraintSet below;
        if (go != nullptr)
            if (Transform* transform = go->QueryComponent<Transform>())
                CollectSubtree(*transform, below);
        for (IConstraint* c : below)
        {
            Behaviour* other = dynamic_cast<Behaviour*>(c);
            if (other != nullptr && GameObjectOf(*other) != go)
                ++entries[i].key;
        }
        baseKeys[i] = entries[i].key;
    }
    // What a constraint depends on runs before it: its key is pushed onto theirs.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        ConstraintSet dependencies;
        CollectDependencies(*entries[i].constraint, dependencies);
        for (IConstraint* c : dependencies)
            for (ConstraintOrderEntry& e : entries)
                if (e.constraint == c)
                {
                    e.key += baseKeys[i];
                    break;
                }
    }
    std::sort(entries.begin(), entries.end(), [](const ConstraintOrderEntry& a, const ConstraintOrderEntry& b) { return a.key > b.key; });
    dynamic_array<dynamic_array<ConstraintOrderEntry>> groups(kMemDynamicArray);
    dynamic_array<int32_t> groupKeys(kMemDynamicArray);
    for (const ConstraintOrderEntry& entry : entries)
    {
        size_t g = 0;
        while (g < groupKeys.size() && groupKeys[g] != entry.key)
            ++g;
        if (g == groupKeys.size())
        {
            groupKeys.push_back(entry.key);
            groups.emplace_back(kMemDynamicArray);
        }
        groups[g].push_back(entry);
    }
    return groups;
}

void ConstraintManager::Update()
{
    IntegrateLists();
    dynamic_array<ConstraintOrderEntry> entries(kMemDynamicArray);
    for (auto& list : m_Lists)
        list.second->main.ForEach([&entries](Behaviour& behaviour) {
            if (IConstraint* c = EligibleConstraint(&behaviour))
                entries.push_back(ConstraintOrderEntry{0, c, &behaviour});
        });
    if (entries.empty())
        return;
    for (const dynamic_array<ConstraintOrderEntry>& group : OrderConstraints(entries))
        SolveGroup(group);
}

ConstraintManager& GetConstraintManager()
{
    if (s_Manager == nullptr)
        s_Manager = VX_NEW(ConstraintManager, kMemAnimation);
    return *s_Manager;
}

void InitializeConstraintManager()
{
    GetConstraintManager();
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreLateUpdate_ConstraintManagerUpdate) = &UpdateConstraints;
}

void CleanupConstraintManager()
{
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreLateUpdate_ConstraintManagerUpdate) = nullptr;
    if (s_Manager != nullptr)
        VX_DELETE(s_Manager, kMemAnimation);
    s_Manager = nullptr;
}

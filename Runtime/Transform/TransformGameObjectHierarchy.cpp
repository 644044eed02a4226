// How game objects reach their transforms: parent and child links, scene handles,
// and the hand-over when a game object's Transform is replaced or merged.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/TransformChildrenEpoch.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
Transform& AsTransform(Vexal::Component& c) { return static_cast<Transform&>(c); }

class TransformGameObjectHierarchy : public IGameObjectHierarchy
{
public:
    Vexal::Component* GetParent(Vexal::Component& t) override { return AsTransform(t).GetParent(); }
    size_t GetChildCount(Vexal::Component& t) override { return AsTransform(t).GetChildrenCount(); }
    Vexal::Component* GetChild(Vexal::Component& t, size_t i) override { return AsTransform(t).GetChildrenInternal()[i]; }

    int32_t GetSceneHandle(Vexal::Component* t) override
    {
        ITransformSceneHooks* hooks = GetITransformSceneHooks();
        if (hooks == nullptr)
            return -1;
        RuntimeScene* scene = t ? AsTransform(*t).GetScene() : nullptr;
        if (scene == nullptr)
            scene = hooks->GetActiveScene();
        return scene ? hooks->GetSceneHandle(scene) : -1;
    }

    void TakeOverTransformPlace(Vexal::Component& oldComponent, Vexal::Component& newComponent) override
    {
        Transform& oldT = AsTransform(oldComponent);
        Transform& newT = AsTransform(newComponent);
        TransformAccess slot = oldT.GetTransformAccess();
        // A block the new transform roots would stay queued, pointing at it, once it moves.
        if (newT.GetParent() == nullptr && newT.GetHierarchyUnsynced() != nullptr && newT.GetHierarchyUnsynced() != slot.hierarchy)
            newT.DestroyTransformHierarchy();
        if (Transform* father = oldT.GetParent())
        {
            *father->Find(&oldT) = &newT;
            newT.SetParentInternal(father);
            oldT.SetParentInternal(nullptr);
        }
        else if (ITransformSceneHooks* hooks = GetITransformSceneHooks(); hooks && oldT.GetSceneRootNode().IsInList())
        {
            RuntimeScene* scene = oldT.GetSceneField();
            hooks->RemoveRootFromScene(oldT);
            if (scene)
                hooks->AddRootToScene(*scene, newT);
        }
        oldT.GetChildrenInternal().swap(newT.GetChildrenInternal());
        for (Transform* child : newT.GetChildrenInternal())
            child->SetParentInternal(&newT);
        newT.SetHierarchyLink(slot.hierarchy, slot.index);
        slot.hierarchy->transforms[slot.index] = &newT;
        oldT.SetHierarchyLink(nullptr, 0);
        newT.CopyTRSFromHierarchy();
        if (newT.GetRuntimeType() == UI::RectTransform::GetTypeStatic())
        {
            const Vector3f& p = newT.GetStoredLocalPosition();
            static_cast<UI::RectTransform&>(newT).SetAnchoredPositionRaw(Vector2f(p.x, p.y));
        }
    }

    void TransformReplaced(Vexal::Component& newComponent) override
    {
        Transform& t = AsTransform(newComponent);
        t.RecalculateSystemInterest();
        if (t.GetHierarchyUnsynced() != nullptr)
            GetTransformHierarchyChangeDispatch().DispatchSelf(*t.GetHierarchyUnsynced(), t.GetHierarchyIndexUnsynced(), kHierarchyChangeTransformReplaced);
    }

    void MergeTransform(Vexal::Component& sourceComponent, Vexal::Component& targetComponent, bool copyLocal) override
    {
        Transform& source = AsTransform(sourceComponent);
        Transform& target = AsTransform(targetComponent);
        ITransformSceneHooks* hooks = GetITransformSceneHooks();
        RuntimeScene* sourceScene = source.GetScene();
        if (hooks && sourceScene != target.GetScene())
        {
            hooks->RemoveRootFromScene(target);
            if (sourceScene && target.GetParent() == nullptr)
                hooks->AddRootToScene(*sourceScene, target);
        }
        Vector3f p = source.GetLocalPosition();
        Quaternionf q = source.GetLocalRotation();
        Vector3f s = source.GetLocalScale();
        // Both trees go back to block-less transforms and are rebuilt once the links are merged.
        gTransformChildrenEpoch.Advance();
        source.DestroyTransformHierarchy();
        target.DestroyTransformHierarchy();
        if (Transform* father = source.GetParent())
        {
            Transform** at = father->Find(&source);
            if (target.GetParent() == nullptr)
            {
                *at = &target;
                target.SetParentInternal(father);
            }
            else
                father->GetChildrenInternal().erase(at);
            source.SetParentInternal(nullptr);
        }
        for (Transform* child : source.GetChildrenInternal())
            if (target.Find(child) == target.GetChildrenInternal().end())
            {
                target.GetChildrenInternal().push_back(child);
                child->SetParentInternal(&target);
            }
        source.GetChildrenInternal().clear_dealloc();
        if (copyLocal)
        {
            target.SetStoredLocalValues(p, q, s);
            if (target.Is<UI::RectTransform>())
                static_cast<UI::RectTransform&>(target).SetAnchoredPositionRaw(Vector2f(p.x, p.y));
        }
        target.CreateTransformHierarchy();
        source.CreateTransformHierarchy();
    }

    Vexal::Component* AddMissingTransform(GameObject& go) override
    {
        Transform* t = CreateObjectFromCode<Transform>(kInitAfterLoadDefault, go.GetMemoryLabel());
        if (t != nullptr)
            go.AddComponentAtFront(t);
        return t;
    }
};

TransformGameObjectHierarchy s_GameObjectHierarchy;
IGameObjectHierarchy* s_StartedHierarchy = nullptr;
}

void Transform::InstallGameObjectHierarchy() { s_StartedHierarchy = &s_GameObjectHierarchy; }

IGameObjectHierarchy* GetIGameObjectHierarchy() { return gGameObjectHierarchyHook.Resolve(s_StartedHierarchy); }

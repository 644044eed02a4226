// The shared stencil copies of materials: masks and maskable graphics ask for a copy of their
// material with given stencil state, and equal requests share one copy, counted.
#pragma once
#include "Managed/Engine/Material.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
// The engine's render-state values the masks use.
namespace StencilState
{
inline constexpr int32_t kKeep = 0, kZero = 1, kReplace = 2;
inline constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
inline constexpr int32_t kColorWriteNone = 0, kColorWriteAll = 15;
} // namespace StencilState

#define VX_MEMBERS_MatEntry(F, S, M, X) \
    F(Material*, baseMat, FieldAttr::Public) \
    F(Material*, customMat, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    F(int32_t, stencilId, FieldAttr::Public) \
    F(int32_t, operation, FieldAttr::Public) \
    F(int32_t, compareFunction, FieldAttr::Public) \
    F(int32_t, readMask, FieldAttr::Public) \
    F(int32_t, writeMask, FieldAttr::Public) \
    F(bool, useAlphaClip, FieldAttr::Public) \
    F(int32_t, colorMask, FieldAttr::Public)
class MatEntry : public vexrt::Object
{
    VX_CLASS(MatEntry, vexrt::Object, "VexalEngine.UI", "MatEntry", kUIImage, TypeAttr::NotPublic)
};
using MatEntryList = vexrt::List<MatEntry*>;

#define VX_MEMBERS_StencilMaterial(F, S, M, X) \
    S(MatEntryList*, m_List, FieldAttr::Private) \
    M("Add", static_cast<Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t)>(&StencilMaterial::Add), MethodAttr::Public) \
    M("Add", static_cast<Material* (*)(Material*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(&StencilMaterial::Add), MethodAttr::Public) \
    M("Remove", &StencilMaterial::Remove, MethodAttr::Public) \
    M("ClearAll", &StencilMaterial::ClearAll, MethodAttr::Public)
class StencilMaterial : public vexrt::Object
{
    VX_CLASS(StencilMaterial, vexrt::Object, "VexalEngine.UI", "StencilMaterial", kUIImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)

    static Material* Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask)
    {
        return Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }
    // The base material itself when it needs no stencil state or cannot take it.
    static Material* Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask, int32_t readMask,
                         int32_t writeMask);
    // Gives back one reference; the last destroys the copy.
    static void Remove(Material* customMat);
    static void ClearAll();
    static MatEntryList* Entries();
};

#define VX_MEMBERS_Misc(F, S, M, X) \
    M("Destroy", &Misc::Destroy, MethodAttr::Public) \
    M("DestroyImmediate", &Misc::DestroyImmediate, MethodAttr::Public)
// Destroys engine objects the package made for itself; a player defers destruction.
class Misc : public vexrt::Object
{
    VX_CLASS(Misc, vexrt::Object, "VexalEngine.UI", "Misc", kUIImage, TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static void Destroy(VexalEngine::Object* obj)
    {
        if (!VexalEngine::Object::op_Equality(obj, nullptr))
            VexalEngine::Object::Destroy(obj);
    }
    static void DestroyImmediate(VexalEngine::Object* obj)
    {
        if (!VexalEngine::Object::op_Equality(obj, nullptr))
            VexalEngine::Object::DestroyImmediate(obj);
    }
};
} // namespace VexalEngine::UI

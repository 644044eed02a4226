#include "Managed/Packages/UI/Core/StencilMaterial.h"
#include <string>
#include "Managed/Engine/Debug.h"

namespace VexalEngine::UI
{
namespace
{
vexrt::String* Text(const std::string& text) { return vexrt::NewStringUTF8(text.c_str()); }

bool HasStencilProperty(Material* baseMat, const char* property)
{
    if (vexrt::Ref(baseMat)->HasProperty(Text(property)))
        return true;
    Debug::LogWarning(Text("Material " + EventSystems::TextOf(baseMat->get_name()) + " doesn't have " + property + " property"), baseMat);
    return false;
}
} // namespace

MatEntryList* StencilMaterial::Entries()
{
    if (!m_List)
        m_List = MatEntryList::Create();
    return m_List;
}

Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction, int32_t colorWriteMask, int32_t readMask,
                               int32_t writeMask)
{
    if ((stencilID <= 0 && colorWriteMask == StencilState::kColorWriteAll) || VexalEngine::Object::op_Equality(baseMat, nullptr))
        return baseMat;
    for (const char* property : {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ColorMask"})
        if (!HasStencilProperty(baseMat, property))
            return baseMat;

    MatEntryList* entries = Entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        vexrt::Ref<MatEntry> existing = entries->get_Item(i);
        if (VexalEngine::Object::op_Equality(existing->baseMat, baseMat) && existing->stencilId == stencilID && existing->operation == operation &&
            existing->compareFunction == compareFunction && existing->readMask == readMask && existing->writeMask == writeMask &&
            existing->colorMask == colorWriteMask)
        {
            ++existing->count;
            return existing->customMat;
        }
    }

    auto* newEnt = vexrt::New<MatEntry>();
    newEnt->count = 1;
    newEnt->baseMat = baseMat;
    newEnt->customMat = Material::Make(baseMat);
    newEnt->customMat->set_hideFlags(HideFlags::HideAndDontSave);
    newEnt->stencilId = stencilID;
    newEnt->operation = operation;
    newEnt->compareFunction = compareFunction;
    newEnt->readMask = readMask;
    newEnt->writeMask = writeMask;
    newEnt->colorMask = colorWriteMask;
    // A graphic that writes the stencil also clips its transparent pixels out of it.
    newEnt->useAlphaClip = operation != StencilState::kKeep && writeMask > 0;
    newEnt->customMat->set_name(Text("Stencil Id:" + std::to_string(stencilID) + ", Op:" + std::to_string(operation) + ", Comp:" + std::to_string(compareFunction) +
                                     ", WriteMask:" + std::to_string(writeMask) + ", ReadMask:" + std::to_string(readMask) +
                                     ", ColorMask:" + std::to_string(colorWriteMask) + ", AlphaClip:" + (newEnt->useAlphaClip ? "True" : "False") + " (" +
                                     EventSystems::TextOf(baseMat->get_name()) + ")"));
    auto custom = newEnt->customMat;
    custom->SetInt(Text("_Stencil"), stencilID);
    custom->SetInt(Text("_StencilOp"), operation);
    custom->SetInt(Text("_StencilComp"), compareFunction);
    custom->SetInt(Text("_StencilReadMask"), readMask);
    custom->SetInt(Text("_StencilWriteMask"), writeMask);
    custom->SetInt(Text("_ColorMask"), colorWriteMask);
    entries->Add(newEnt);
    return custom;
}

void StencilMaterial::Remove(Material* customMat)
{
    if (VexalEngine::Object::op_Equality(customMat, nullptr))
        return;
    MatEntryList* entries = Entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        vexrt::Ref<MatEntry> ent = entries->get_Item(i);
        if (ent->customMat != customMat)
            continue;
        if (--ent->count == 0)
        {
            Misc::Destroy(ent->customMat);
            ent->baseMat = nullptr;
            entries->RemoveAt(i);
        }
        return;
    }
}

void StencilMaterial::ClearAll()
{
    MatEntryList* entries = Entries();
    for (int32_t i = 0; i < entries->get_Count(); ++i)
    {
        vexrt::Ref<MatEntry> ent = entries->get_Item(i);
        Misc::Destroy(ent->customMat);
        ent->baseMat = nullptr;
    }
    entries->Clear();
}
} // namespace VexalEngine::UI

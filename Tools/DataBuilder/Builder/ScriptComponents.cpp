#include "Tools/DataBuilder/Builder/ScriptComponents.h"
#include <algorithm>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"

// Before a script object is read: the build's script manager takes its slot and loads its
// assemblies (once), and every script asset filled so far that has no class yet finds it, as
// the player does at start-up. Script assets filled after the first script object (later in
// the project's list) find theirs when the next one is read.
void PrepareScriptClasses()
{
    static MonoManager* s_Prepared = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
    {
        dynamic_array<Object*> managers(kMemTempAlloc);
        FindObjectsOfType(MonoManager::GetTypeStatic(), managers, true);
        if (managers.empty())
            return;
        manager = static_cast<MonoManager*>(managers[0]);
        SetGlobalManager(kMonoManagerSlot, manager);
    }
    if (manager != s_Prepared)
    {
        s_Prepared = manager;
        manager->InitAfterLoad(0);
    }
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindObjectsOfType(MonoScript::GetTypeStatic(), scripts, true);
    for (Object* script : scripts)
        if (static_cast<MonoScript*>(script)->GetClass() == nullptr)
            static_cast<MonoScript*>(script)->RebuildScriptClass();
}

bool FillScriptComponentFields(Object& component, JSONRead& fields, std::string& problem)
{
    PrepareScriptClasses();
    if (!RunObjectTransfer(component, fields))
    {
        problem = "fields could not be read";
        return false;
    }
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    const int32_t scriptID = behaviour.GetManagedReference().GetScriptInstanceID();
    Object* script = scriptID != 0 ? Object::IDToPointer(scriptID) : nullptr;
    if (script == nullptr)
    {
        problem = "m_Script: a script component needs a script asset";
        return false;
    }
    if (!script->Is<MonoScript>())
    {
        problem = std::string("m_Script: refers to a ") + script->GetRuntimeType()->className + ", not a MonoScript";
        return false;
    }
    if (static_cast<MonoScript*>(script)->GetClass() == nullptr)
    {
        problem = "m_Script: no script class '" + std::string(static_cast<MonoScript*>(script)->GetScriptFullClassName().c_str()) +
                  "' in the linked assemblies";
        return false;
    }
    return true;
}

bool ListScriptClasses(const std::string& image, std::vector<ScriptClassName>& classes)
{
    classes.clear();
    const vexrt::Image* found = vexrt::FindImage(image.c_str());
    const vexrt::Image* engine = vexrt::FindImage("VexalEngine.CoreModule.dll");
    if (found == nullptr || engine == nullptr)
        return false;
    struct Walk
    {
        const vexrt::Image* image;
        const vexrt::Class* bases[2];
        std::vector<ScriptClassName>* out;
    } walk{found, {vexrt::ClassFromName(engine, "VexalEngine", "MonoBehaviour"), vexrt::ClassFromName(engine, "VexalEngine", "ScriptableObject")}, &classes};
    vexrt::ForEachClass(
        [](vexrt::Class* klass, void* data) {
            auto& w = *static_cast<Walk*>(data);
            constexpr uint32_t kNotAScript = vexrt::kKindGenericDefinition | vexrt::kKindGenericInstance | vexrt::kKindInterface | vexrt::kKindValueType;
            if (klass->image != w.image || klass->IsAbstract() || (klass->kind & kNotAScript) != 0 || klass->declaringType != nullptr)
                return;
            for (const vexrt::Class* base : w.bases)
                if (base != nullptr && vexrt::IsSubclassOf(klass, base, false))
                {
                    w.out->push_back({klass->namespaze, klass->name});
                    return;
                }
        },
        &walk);
    std::sort(classes.begin(), classes.end(), [](const ScriptClassName& a, const ScriptClassName& b) { return a.name < b.name; });
    return true;
}

#pragma once
// For the tests of the feature modules' managed classes: the object model and a scripting
// manager over the core module and the feature modules' images, with every native the
// executable links registered as the player registers them.
#include <initializer_list>
#include <mutex>
#include <string>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/ScriptingManagerStartup.h"

namespace moduletests
{
// The feature modules' images the managed module tests load when they name none of their own.
#define VX_MANAGED_MODULE_TEST_IMAGES \
    "VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.Physics2DModule.dll", "VexalEngine.PhysicsModule.dll", "VexalEngine.AudioModule.dll", \
        "VexalEngine.JSONSerializeModule.dll", "VexalEngine.DirectorModule.dll", "VexalEngine.AnimationModule.dll", "VexalEngine.ParticleSystemModule.dll"

inline void StartEngineForManagedModules(std::initializer_list<const char*> images = {VX_MANAGED_MODULE_TEST_IMAGES})
{
    static std::once_flag once;
    std::call_once(once, [images] {
        if (!GetFileSystem())
            CreateFileSystem(); // the audio kit opens clips through the engine's files
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
        StartScriptingManager(images);
    });
}

// The managed wrapper of a native object, of the class the type tables give it.
template <class Managed>
Managed* WrapperOf(Object* native)
{
    return static_cast<Managed*>(Scripting::ScriptingWrapperFor(native));
}

// What the call raised (null when it returned), and its class name.
template <class F>
vexrt::Exception* Raised(F&& call)
{
    vexrt::Exception* caught = nullptr;
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        caught = e.Get();
    }
    return caught;
}
// The text of an ASCII managed string ("" for null).
inline std::string Ascii(const vexrt::String* s)
{
    std::string out;
    for (int32_t i = 0; s && i < s->Length(); ++i)
        out += char(s->Chars()[i]);
    return out;
}
inline std::string MessageOf(vexrt::Exception* e) { return e ? Ascii(e->get_Message()) : ""; }

inline std::string ClassName(vexrt::Exception* e)
{
    if (!e)
        return "";
    const vexrt::Class* k = e->GetClass();
    return std::string(k->namespaze) + "." + k->name;
}
} // namespace moduletests

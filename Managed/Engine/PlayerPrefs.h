// The engine's persistent key-value store for small settings, over the platform's preferences.
#pragma once
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
// A preference the store refused to keep.
#define VX_MEMBERS_PlayerPrefsException(F, S, M, X) \
    M(".ctor", &PlayerPrefsException::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class PlayerPrefsException : public vexrt::Exception
{
    VX_CLASS(PlayerPrefsException, vexrt::Exception, "VexalEngine", "PlayerPrefsException", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(vexrt::String* error) { _message = error; }
};
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(PlayerPrefs_TrySetSetString, "VexalEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
                 ScriptingBool (*)(ScriptingStringPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(PlayerPrefs_GetString, "VexalEngine.PlayerPrefs::GetString(System.String,System.String)",
                 ScriptingStringPtr (*)(ScriptingStringPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(PlayerPrefs_HasKey, "VexalEngine.PlayerPrefs::HasKey(System.String)", ScriptingBool (*)(ScriptingStringPtr));
VX_MANAGED_ICALL(PlayerPrefs_Save, "VexalEngine.PlayerPrefs::Save()", void (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_PlayerPrefs(F, S, M, X) \
    M("TrySetSetString", &PlayerPrefs::TrySetSetString, MethodAttr::Private) \
    M("SetString", &PlayerPrefs::SetString, MethodAttr::Public) \
    M("GetString", static_cast<vexrt::String* (*)(vexrt::String*, vexrt::String*)>(&PlayerPrefs::GetString), MethodAttr::Public) \
    M("GetString", static_cast<vexrt::String* (*)(vexrt::String*)>(&PlayerPrefs::GetString), MethodAttr::Public) \
    M("HasKey", &PlayerPrefs::HasKey, MethodAttr::Public) \
    M("Save", &PlayerPrefs::Save, MethodAttr::Public)
class PlayerPrefs : public vexrt::Object
{
    VX_CLASS(PlayerPrefs, vexrt::Object, "VexalEngine", "PlayerPrefs", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static bool TrySetSetString(vexrt::String* key, vexrt::String* value)
    {
        return icalls::PlayerPrefs_TrySetSetString(ToScripting(key), ToScripting(value)) != 0;
    }
    // Raises PlayerPrefsException when the store refuses the value; nothing is retried.
    static void SetString(vexrt::String* key, vexrt::String* value);
    static vexrt::String* GetString(vexrt::String* key, vexrt::String* defaultValue)
    {
        return FromScripting(icalls::PlayerPrefs_GetString(ToScripting(key), ToScripting(defaultValue)));
    }
    static vexrt::String* GetString(vexrt::String* key) { return GetString(key, vexrt::NewStringUTF8("")); }
    static bool HasKey(vexrt::String* key) { return icalls::PlayerPrefs_HasKey(ToScripting(key)) != 0; }
    static void Save() { icalls::PlayerPrefs_Save(); }
};
} // namespace VexalEngine

#pragma once
// The store behind the managed PlayerPrefs; the platform layer's preferences provide it.
// Without it the preferences keep nothing.
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class IPlayerPrefsStore
{
public:
    virtual ~IPlayerPrefsStore() = default;
    virtual bool SetString(const core::string& key, const core::string& value) = 0;
    // True with the value when the key holds a string.
    virtual bool GetString(const core::string& key, core::string& value) = 0;
    virtual bool HasKey(const core::string& key) = 0;
    virtual void Sync() = 0;
};

extern Slot<IPlayerPrefsStore> gPlayerPrefsStore;

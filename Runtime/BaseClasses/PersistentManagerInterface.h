#pragma once
// What the object model needs of the persistent manager, which loads serialized
// objects and hands out their instance IDs. Null until the file subsystem installs it.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class Object;

struct SerializedObjectIdentifier
{
    int32_t fileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class IPersistentManager
{
public:
    virtual ~IPersistentManager() = default;
    virtual Object* LoadObject(int32_t instanceID) = 0;
    virtual Object* FindOrLoadObjectThreaded(int32_t instanceID) = 0;
    virtual Object* FindLoadedOnLoadingThread(int32_t instanceID) = 0;
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    virtual void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) = 0;
    virtual void InstanceIDToSerializedID(int32_t instanceID, SerializedObjectIdentifier& out) = 0;
    virtual void SerializedIDToInstanceID(const SerializedObjectIdentifier& id, int32_t& out) = 0;
    virtual int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) = 0;
    virtual void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count) = 0;
    // 0 on success.
    virtual int32_t LoadFileCompletely(const char* path) = 0;
    // Reads a persistent object's data again from its file; false when it cannot.
    virtual bool ReloadFromDisk(Object& object) { return false; }
};

extern Slot<IPersistentManager> gPersistentManager;
inline IPersistentManager* GetIPersistentManager() { return gPersistentManager.Get(); }

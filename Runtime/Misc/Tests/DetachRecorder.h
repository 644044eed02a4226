#pragma once
// A persistent manager that only records which objects are detached from their files.
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/PersistentManagerInterface.h"

struct DetachRecorder : IPersistentManager
{
    std::vector<std::pair<int32_t, int32_t>> detached;
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindLoadedOnLoadingThread(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override { detached.push_back({instanceID, mode}); }
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t&) override {}
    int32_t GetInstanceIDFromPathAndFileID(const char*, int64_t) override { return 0; }
    void LoadObjectsThreaded(const int32_t*, int32_t) override {}
    int32_t LoadFileCompletely(const char*) override { return 0; }
};

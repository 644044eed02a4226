#pragma once
// Turns a stored reference (local file ID, local object ID) into an instance ID and back
// for the binary back ends; the serialized-file reader installs one per file it reads.
// Without one, file references travel as (0, instance ID).
#include <cstdint>

class IPPtrRemapper
{
public:
    virtual ~IPPtrRemapper() = default;
    virtual int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) = 0;
    virtual void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) = 0;
};

inline int32_t RemapStoredReference(IPPtrRemapper* remapper, int32_t fileID, int64_t pathID)
{
    if (remapper != nullptr)
        return remapper->LocalToInstanceID(fileID, pathID);
    return fileID == 0 ? int32_t(pathID) : 0;
}

inline void StoreReference(IPPtrRemapper* remapper, int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = instanceID;
    if (remapper != nullptr && instanceID != 0)
        remapper->InstanceIDToLocal(instanceID, fileID, pathID);
}

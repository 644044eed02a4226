#pragma once
// The handle a queued asynchronous upload hands back, and what a texture asks of the upload
// manager while it waits for one. The upload manager installs the interface.
#include <cstdint>

struct AsyncUploadCommand;

// Done once the command's generation has moved past the one stored here.
struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t generation = 0;
    bool IsNull() const { return command == nullptr; }
};

class IAsyncUploads
{
public:
    virtual ~IAsyncUploads() = default;
    virtual bool IsUploadDone(const AsyncUploadHandle& handle) = 0;
    // Has the device process queued uploads with the current quality level's settings.
    virtual void ProcessUploadsForWait(const AsyncUploadHandle& handle) = 0;
};
// Null until the upload manager has started.
IAsyncUploads* GetAsyncUploads();

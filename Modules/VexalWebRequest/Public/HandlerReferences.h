#pragma once
// What every handler kind shares: its counted release and the weak binding to its managed
// wrapper.
#include <atomic>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"

// Frees the handler under the web request label when the last reference goes.
template <class Handler>
void ReleaseHandlerReference(Handler* handler, std::atomic<int32_t>& count)
{
    if (count.fetch_sub(1, std::memory_order_seq_cst) == 1)
        VX_DELETE(handler, kMemWebRequest);
}

// Unbinds the wrapper held, then binds `object` weakly: a handler never keeps its wrapper alive.
template <class Handler>
void BindManagedWrapper(Handler& handler, ScriptingGCHandle& record, ScriptingObjectPtr object)
{
    if (record.HasHandle())
    {
        handler.OnManagedObjectUnbind(ScriptingGCHandleResolve(record));
        ScriptingGCHandleReleaseAndClear(record);
    }
    if (object == nullptr)
        return;
    ScriptingGCHandleAcquireWeak(record, object);
    handler.OnManagedObjectBind(object);
}

#include "Host/ManagedRuntime/InternalCalls.h"
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Runtime/Logging/LogAssert.h"

namespace vexrt
{
using namespace internal;

namespace
{
struct Entry
{
    const void* function;
    const std::type_info* signature;
};

struct Table
{
    std::shared_mutex mutex;
    TextMap<Entry> calls;
    Vector<InternalCallHook> hooks;
    std::mutex boundMutex;
    InternalCallBinding* bound = nullptr;
};

Table& GetTable()
{
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* table = new (storage) Table();
    return *table;
}

const Entry* Find(Table& t, const char* name, size_t length)
{
    auto it = t.calls.find(Text(name, length));
    return it == t.calls.end() ? nullptr : &it->second;
}
} // namespace

void RegisterInternalCall(const char* name, const void* function, const std::type_info& signature)
{
    Table& t = GetTable();
    Vector<InternalCallHook> hooks;
    {
        std::shared_lock<std::shared_mutex> lock(t.mutex);
        hooks = t.hooks;
    }
    for (InternalCallHook hook : hooks)
        hook(name, function);
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    t.calls[Text(name)] = Entry{function, &signature};
}

void RegisterInternalCallHook(InternalCallHook hook)
{
    Table& t = GetTable();
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    t.hooks.push_back(hook);
}

void ClearInternalCallHooks()
{
    Table& t = GetTable();
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    Vector<InternalCallHook>().swap(t.hooks);
}

const void* ResolveInternalCall(const char* signature, const std::type_info& expected)
{
    if (!signature)
        return nullptr;
    Table& t = GetTable();
    Entry entry{};
    {
        std::shared_lock<std::shared_mutex> lock(t.mutex);
        const Entry* found = Find(t, signature, std::strlen(signature));
        if (!found)
        {
            const char* paren = std::strchr(signature, '(');
            if (paren)
                found = Find(t, signature, size_t(paren - signature));
        }
        if (!found)
            return nullptr;
        entry = *found;
    }
    if (*entry.signature != expected)
    {
        Text message("Internal call ");
        message += signature;
        message += " was registered with another native signature";
        ErrorString(message.c_str());
        return nullptr;
    }
    return entry.function;
}

void RaiseMissingMethod(const char* signature)
{
    Raise<MissingMethodException>(signature);
}

const void* InternalCallBinding::Bind(const std::type_info& expected)
{
    const void* f = ResolveInternalCall(m_Signature, expected);
    if (!f)
        RaiseMissingMethod(m_Signature);
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.boundMutex);
    if (!m_Listed)
    {
        m_NextBound = t.bound;
        t.bound = this;
        m_Listed = true;
    }
    m_Bound.store(f, std::memory_order_release);
    return f;
}

ScopedInternalCalls::ScopedInternalCalls()
{
    Table& t = GetTable();
    {
        std::shared_lock<std::shared_mutex> lock(t.mutex);
        m_Saved = new TextMap<Entry>(t.calls);
    }
    UnbindAll();
}

ScopedInternalCalls::~ScopedInternalCalls()
{
    auto* saved = static_cast<TextMap<Entry>*>(m_Saved);
    Table& t = GetTable();
    {
        std::unique_lock<std::shared_mutex> lock(t.mutex);
        t.calls.swap(*saved);
    }
    delete saved;
    UnbindAll();
}

void ScopedInternalCalls::UnbindAll()
{
    Table& t = GetTable();
    std::lock_guard<std::mutex> lock(t.boundMutex);
    for (InternalCallBinding* b = t.bound; b != nullptr; b = b->m_NextBound)
        b->m_Bound.store(nullptr, std::memory_order_release);
}

} // namespace vexrt

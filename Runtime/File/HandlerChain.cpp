#include "Runtime/File/HandlerChain.h"
#include <cstring>

HandlerChain::HandlerChain(MemLabelId label) : FileSystemHandler(label), m_Handlers(label) {}

HandlerChain::~HandlerChain()
{
    for (FileSystemHandler* handler : m_Handlers)
        handler->Release();
}

void HandlerChain::push_back(FileSystemHandler* handler)
{
    handler->Retain();
    m_Handlers.push_back(handler);
}

template <typename Call>
bool HandlerChain::AnyTrue(Call&& call)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (call(m_Handlers[i]))
            return true;
    return false;
}

FileSystemHandler* HandlerChain::FirstExisting(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return nullptr;
}

bool HandlerChain::Open(FileSystemEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // A successful open re-binds the entry to the handler that opened it.
    return AnyTrue([&](FileSystemHandler* h) { return h->Open(entry, mode, flags); });
}

uint64_t HandlerChain::Size(FileSystemEntry& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler ? handler->Size(entry) : 0;
}

bool HandlerChain::OwnsPath(const char* path)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->OwnsPath(path); });
}
bool HandlerChain::IsAbsolutePath(const char* path)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->IsAbsolutePath(path); });
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string result = m_Handlers[i]->ToAbsolutePath(path);
        if (result.compare(path) != 0)
            return result;
    }
    return core::string(path);
}

bool HandlerChain::GetParent(const char* path, core::string& parent)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->GetParent(path, parent); });
}

const char* HandlerChain::GetFileName(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    return nullptr;
}

#define VX_FIRST_EXISTING(fallback, call) \
    FileSystemHandler* handler = FirstExisting(entry); \
    return handler ? handler->call : fallback

bool HandlerChain::IsDirectory(FileSystemEntry& entry)
{
    VX_FIRST_EXISTING(false, IsDirectory(entry));
}
bool HandlerChain::HasAttributeFlag4(FileSystemEntry& entry) { VX_FIRST_EXISTING(false, HasAttributeFlag4(entry)); }
bool HandlerChain::IsSymLink(FileSystemEntry& entry) { VX_FIRST_EXISTING(false, IsSymLink(entry)); }
int64_t HandlerChain::GetModificationTime(FileSystemEntry& entry) { VX_FIRST_EXISTING(0, GetModificationTime(entry)); }
#undef VX_FIRST_EXISTING

bool HandlerChain::IsLocked(FileSystemEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}
bool HandlerChain::ReservedFlagQuery(FileSystemEntry& entry, uint32_t word)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->ReservedFlagQuery(entry, word); });
}
bool HandlerChain::SetAttributes(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->SetAttributes(entry, mask, value); });
}
bool HandlerChain::CreateFile(FileSystemEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->CreateFile(entry); });
}
bool HandlerChain::CreateDirectory(FileSystemEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->CreateDirectory(entry); });
}
bool HandlerChain::Delete(FileSystemEntry& entry, bool recursive)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}
bool HandlerChain::Canonicalize(FileSystemEntry& entry, FileSystemEntry& result)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Canonicalize(entry, result); });
}
bool HandlerChain::Lock(FileSystemEntry& entry, int mode)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Lock(entry, mode); });
}
bool HandlerChain::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Copy(from, to); });
}
bool HandlerChain::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Move(from, to); });
}
bool HandlerChain::CheckAccess(FileSystemEntry& entry, uint32_t flags)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->CheckAccess(entry, flags); });
}
bool HandlerChain::Exists(FileSystemEntry& entry)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->Exists(entry); });
}

bool HandlerChain::ResolveUnderlyingFile(FileSystemEntry& entry, core::string& path, uint64_t& offset, uint64_t& size)
{
    return AnyTrue([&](FileSystemHandler* h) { return h->ResolveUnderlyingFile(entry, path, offset, size); });
}

FileReservedRecord HandlerChain::ReservedRecordQuery(FileSystemEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        FileReservedRecord record = m_Handlers[i]->ReservedRecordQuery(entry);
        if (record.words[0] != 0 || record.words[1] != 0)
            return record;
    }
    return FileReservedRecord{{0, 0}};
}

bool HandlerChain::Enumerate(FileSystemEntry& folder, FileEntryInfoList& list, bool recursive, uint64_t& sizeSum, uint32_t flags)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any = m_Handlers[i]->Enumerate(folder, list, recursive, sizeSum, flags) || any;
    return any;
}

#include "Modules/Video/Public/VexalVP8Reader.h"
#include "Modules/Video/Public/VideoDataProvider.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace vpx_types
{
VexalVP8Reader::~VexalVP8Reader()
{
    if (m_Provider)
        VX_DELETE(m_Provider, kMemVideo);
}

int32_t VexalVP8Reader::Open(const char* path, uint64_t offset, uint64_t size)
{
    if (!path)
        return -1;
    const core::string resolved = ResolveVideoUrl(core::string(path));
    if (m_Provider)
        VX_DELETE(m_Provider, kMemVideo);
    m_Provider = CreateVideoDataProvider(resolved);
    return m_Provider->Open(resolved.c_str(), offset, size);
}

int VexalVP8Reader::Read(int64_t position, long length, unsigned char* buffer)
{
    if (position < 0 || length < 0 || !m_Provider)
        return -1;
    if (length == 0)
        return 0;
    return m_Provider->ReadAt(uint64_t(position), uint64_t(length), buffer) == uint64_t(length) ? 0 : -1;
}

int VexalVP8Reader::Length(int64_t* total, int64_t* available)
{
    if (!m_Provider)
        return -1;
    if (total)
        *total = int64_t(m_Provider->GetSize());
    if (available)
        *available = int64_t(m_Provider->GetSize());
    return 0;
}
} // namespace vpx_types

#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include <algorithm>
#include <cstring>
#include "Modules/VexalWebRequest/Public/HandlerReferences.h"

UploadHandler::~UploadHandler() { SetManagedObject(nullptr); }

void UploadHandler::Release() { ReleaseHandlerReference(this, m_RefCount); }

void UploadHandler::SetManagedObject(ScriptingObjectPtr object) { BindManagedWrapper(*this, m_ManagedObject, object); }

UploadHandlerRaw* UploadHandlerRaw::Create(const void* data, uint64_t size) { return VX_NEW(UploadHandlerRaw, kMemWebRequest, data, size); }

UploadHandlerRaw::UploadHandlerRaw(const void* data, uint64_t size)
{
    if (size == 0)
        return;
    m_Body.reserve(size);
    m_Body.assign((const uint8_t*)data, (const uint8_t*)data + size);
}

uint64_t UploadHandlerRaw::Read(void* destination, uint64_t elementSize, uint64_t count)
{
    if (m_Body.empty())
        return kReadNoBody;
    if (m_Position >= m_Body.size())
        return 0;
    const uint64_t copied = std::min<uint64_t>(elementSize * count, m_Body.size() - m_Position);
    std::memcpy(destination, m_Body.data() + m_Position, copied);
    m_Position += copied;
    return copied;
}

const uint8_t* UploadHandlerRaw::PeekData(uint64_t& length)
{
    if (m_Body.empty() || m_Position >= m_Body.size())
    {
        length = 0;
        return nullptr;
    }
    length = std::min<uint64_t>(m_Body.size() - m_Position, length);
    return m_Body.data() + m_Position;
}

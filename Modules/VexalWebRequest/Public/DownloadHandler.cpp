#include "Modules/VexalWebRequest/Public/DownloadHandler.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Input/TimeManager.h"
#include "Modules/VexalWebRequest/Public/HandlerReferences.h"
#include "Runtime/Utilities/Word.h"

DownloadHandler::~DownloadHandler() { SetManagedObject(nullptr); }

void DownloadHandler::Release() { ReleaseHandlerReference(this, m_RefCount); }

void DownloadHandler::SetManagedObject(ScriptingObjectPtr object) { BindManagedWrapper(*this, m_ManagedObject, object); }

int64_t DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return kWebErrorOK;
}

void DownloadHandler::OnReceivedHeaders(const HeaderHelper& headers)
{
    if (const core::string* type = headers.Find("Content-Type"))
        m_ContentType = *type;
    if (const core::string* length = headers.Find("Content-Length"))
    {
        m_ContentLength = ParseUInt64(std::string_view(length->c_str(), length->size()));
        m_ContentLengthKnown.store(1, std::memory_order_release);
    }
}

double DownloadHandler::GetEstimatedSecondsRemaining()
{
    const double received = (double)(int32_t)m_ReceivedBytes;
    const double remaining = std::max((double)GetDataLength() - received, 0.0);
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    return remaining / (received / elapsed);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::Create() { return VX_NEW(DownloadHandlerBuffer, kMemWebRequest); }

DownloadHandlerBuffer::~DownloadHandlerBuffer()
{
    if (m_Data)
        VX_FREE(kMemWebRequest, m_Data);
}

void DownloadHandlerBuffer::Reserve(uint64_t capacity)
{
    m_Data = (uint8_t*)VX_REALLOC_ALIGNED(kMemWebRequest, m_Data, capacity, 16);
    m_Capacity = capacity;
}

uint64_t DownloadHandlerBuffer::ReceiveData(const void* data, uint64_t length)
{
    if (m_Capacity < m_Size + length)
        Reserve(std::max<uint64_t>(m_Size + length, m_Capacity * 2));
    if (length != 0)
        std::memcpy(m_Data + m_Size, data, length);
    m_Size += length;
    m_ReceivedBytes += length;
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength = std::max(m_AnnouncedLength, length);
    // A server may announce any length: reserve a bounded step ahead of the data, growing
    // geometrically so a long body is not moved for every piece.
    const uint64_t wanted = std::min<uint64_t>(length, m_Size + kMaxReserveAhead);
    if (m_Capacity < wanted)
        Reserve(std::min<uint64_t>(length, std::max<uint64_t>(wanted, m_Capacity * 2)));
}

float DownloadHandlerBuffer::GetProgress()
{
    if (m_Complete)
        return 1.0f;
    const uint64_t whole = std::max<uint64_t>(m_Capacity, m_AnnouncedLength);
    if (whole == 0)
        return 0.0f;
    return std::min(1.0f, (float)((double)m_Size / (double)whole));
}

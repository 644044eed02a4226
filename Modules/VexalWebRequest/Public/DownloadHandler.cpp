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

uint64_t DownloadHandlerBuffer::ReceiveData(const void* data, uint64_t length)
{
    const size_t size = m_Body.size();
    if (m_Body.capacity() < size + length)
        m_Body.reserve(std::max<size_t>(size + length, m_Body.capacity() * 2));
    m_Body.resize_uninitialized(size + length);
    if (length != 0)
        std::memcpy(m_Body.data() + size, data, length);
    m_ReceivedBytes += length;
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength = std::max(m_AnnouncedLength, length);
    // A server may announce any length: reserve no more than a bounded step ahead of the data.
    const uint64_t reserve = std::min<uint64_t>(length, m_Body.size() + kMaxReserveAhead);
    if (m_Body.capacity() < reserve)
        m_Body.reserve(reserve);
}

float DownloadHandlerBuffer::GetProgress()
{
    if (m_Complete)
        return 1.0f;
    const uint64_t whole = std::max<uint64_t>(m_Body.capacity(), m_AnnouncedLength);
    if (whole == 0)
        return 0.0f;
    return std::min(1.0f, (float)((double)m_Body.size() / (double)whole));
}

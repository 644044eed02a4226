#pragma once
// Download handlers: where a web request delivers its response headers, announced length
// and body. Counted references shared by the owner and the request; the buffering handler
// keeps the whole body in memory.
#include <atomic>
#include <cstdint>
#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    virtual ~DownloadHandler();

    virtual void OnManagedObjectUnbind(ScriptingObjectPtr object) {}
    virtual void OnManagedObjectBind(ScriptingObjectPtr object) {}
    // Bytes consumed.
    virtual uint64_t ReceiveData(const void* data, uint64_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void FinishReceiving() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetDataCapacity() = 0;
    virtual uint64_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    virtual int64_t OnStart();
    virtual void OnFailure() { m_Failed.store(1, std::memory_order_release); }
    virtual void OnReceivedHeaders(const HeaderHelper& headers);
    virtual bool IsComplete() { return m_Complete != 0; }
    virtual int64_t GetErrorCode() { return kWebErrorOK; }
    virtual bool IsBusy() { return false; }
    virtual double GetEstimatedSecondsRemaining();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();
    void SetManagedObject(ScriptingObjectPtr object);

    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire) != 0; }
    bool IsContentLengthKnown() const { return m_ContentLengthKnown.load(std::memory_order_acquire) != 0; }
    uint64_t GetContentLength() const { return m_ContentLength; }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes; }
    const core::string& GetContentType() const { return m_ContentType; }
    int32_t GetRefCount() const { return m_RefCount.load(); }
    void SetHeadersReceived() { m_HeadersReceived = 1; }
    bool AreHeadersReceived() const { return m_HeadersReceived != 0; }

protected:
    ScriptingGCHandle m_ManagedObject;
    uint8_t m_HeadersReceived = 0;
    uint8_t m_Complete = 0;
    std::atomic<int64_t> m_ContentLengthKnown{0};
    std::atomic<int64_t> m_Failed{0};
    std::atomic<int32_t> m_RefCount{1};
    uint64_t m_ReceivedBytes = 0;
    uint64_t m_ContentLength = 0;
    double m_StartTime = 0;
    core::string m_ContentType{kMemWebRequest};
};

class DownloadHandlerBuffer final : public DownloadHandler
{
public:
    // An announced length reserves at most this much ahead; the body grows with its data.
    static constexpr uint64_t kMaxReserveAhead = 16 * 1024 * 1024;

    static DownloadHandlerBuffer* Create();
    DownloadHandlerBuffer() = default;

    uint64_t ReceiveData(const void* data, uint64_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    ~DownloadHandlerBuffer() override;
    void CompleteContent() override { m_Complete = 1; }
    const uint8_t* GetData() override { return m_Data; }
    uint64_t GetDataCapacity() override { return m_Capacity; }
    uint64_t GetDataLength() override { return m_Size; }
    float GetProgress() override;

private:
    // Grown in place where the heap can, so a long body is not copied at each step.
    void Reserve(uint64_t capacity);

    uint8_t* m_Data = nullptr;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
    // The largest length announced; progress is measured against it.
    uint64_t m_AnnouncedLength = 0;
};

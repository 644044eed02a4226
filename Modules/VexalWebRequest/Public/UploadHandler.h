#pragma once
// Upload handlers: where a web request takes its body from, whole or in pieces. Counted
// references shared by the owner and the request; the raw handler holds a private copy.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class UploadHandler
{
public:
    // What Read answers for a handler with no body at all.
    static constexpr uint64_t kReadNoBody = 0xFFFFFFFFu;

    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    virtual ~UploadHandler();

    virtual void OnManagedObjectUnbind(ScriptingObjectPtr object) {}
    virtual void OnManagedObjectBind(ScriptingObjectPtr object) {}
    virtual void Rewind() = 0;
    // Bytes copied.
    virtual uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) = 0;
    virtual const uint8_t* PeekData(uint64_t& length) = 0;
    virtual void Advance(uint64_t count) = 0;
    virtual uint64_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual float GetProgress() = 0;
    virtual void OnBytesSent(uint64_t totalWritten) {}

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release();
    void SetManagedObject(ScriptingObjectPtr object);
    int32_t GetRefCount() const { return m_RefCount.load(); }
    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* type) { m_ContentType = type; }

protected:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandle m_ManagedObject;
    core::string m_ContentType{kMemWebRequest};
};

class UploadHandlerRaw final : public UploadHandler
{
public:
    static UploadHandlerRaw* Create(const void* data, uint64_t size);
    UploadHandlerRaw(const void* data, uint64_t size);

    void Rewind() override { m_Position = 0; }
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) override;
    const uint8_t* PeekData(uint64_t& length) override;
    void Advance(uint64_t count) override { m_Position += count; }
    uint64_t GetRemaining() override { return m_Position > m_Body.size() ? 0 : m_Body.size() - m_Position; }
    const uint8_t* GetData() override { return m_Body.empty() ? nullptr : m_Body.data(); }
    uint64_t GetPosition() override { return m_Position; }
    float GetProgress() override { return m_Body.empty() ? 1.0f : (float)m_Position / (float)m_Body.size(); }

private:
    dynamic_array<uint8_t> m_Body{kMemWebRequest};
    uint64_t m_Position = 0;
};

#pragma once
// A reference to an object that does not keep it alive: holders count a small
// shared block that points back at the object, so the block can outlive it and
// a cleared target reads as an object that no longer exists.
#include <utility>
#include "Runtime/Utilities/SharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData, SharedObjectDeleteReleaseOp<WeakPtrSharedData>>
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject(label) {}
    ~WeakPtrSharedData() override = default;
    virtual void* GetTarget() const = 0;
};

template <typename T>
class WeakPtr
{
public:
    class SharedData final : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelId label, T* target) : WeakPtrSharedData(label), m_Target(target) {}
        void* GetTarget() const override { return m_Target; }
        T* Get() const { return m_Target; }
        // The owner clears it before dropping its own reference.
        void SetTarget(T* target) { m_Target = target; }

        // The owner's block: alignment 8, under the owner's label, count 1.
        static SharedData* Create(MemLabelId label, T* target)
        {
            void* memory = VX_MALLOC_ALIGNED(label, sizeof(SharedData), 8);
            return memory ? new (memory) SharedData(label, target) : nullptr;
        }

    private:
        T* m_Target;
    };

    WeakPtr() = default;
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr(WeakPtr&& other) noexcept : m_Data(std::exchange(other.m_Data, nullptr)) {}
    ~WeakPtr() { Reset(); }
    WeakPtr& operator=(WeakPtr other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        return *this;
    }

    void Reset()
    {
        if (SharedData* data = std::exchange(m_Data, nullptr))
            data->Release();
    }
    // Null once the owner has gone.
    T* Get() const { return m_Data ? m_Data->Get() : nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

private:
    SharedData* m_Data = nullptr;
};

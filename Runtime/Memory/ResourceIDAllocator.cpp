#include "Runtime/Memory/ResourceIDAllocator.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/ContainerMemory.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kMaxCapacity = 0x80000000u; // indices must stay below kInvalidIndex

void* GrowBlock(void* block, size_t oldBytes, size_t newBytes)
{
    void* grown = block ? ContainerRealloc(block, newBytes, 16, kMemDefault, __FILE__, __LINE__)
                        : ContainerAlloc(newBytes, 16, kMemDefault, __FILE__, __LINE__);
    std::memset(static_cast<uint8_t*>(grown) + oldBytes, 0, newBytes - oldBytes);
    return grown;
}
} // namespace

ResourceIDAllocator::ResourceIDAllocator()
    : m_Capacity(0), m_NextFresh(0), m_ReuseDelay(0), m_ReuseHead(0), m_ReuseQueue(kMemDynamicArray), m_BitColumns(kMemDynamicArray), m_DataColumns(kMemDynamicArray), m_FreedBits(kMemDynamicArray)
{
}

ResourceIDAllocator::~ResourceIDAllocator()
{
    m_DataColumns.clear_dealloc();
    m_BitColumns.clear_dealloc();
    m_ReuseQueue.clear_dealloc();
    m_FreedBits.clear_dealloc();
}

void ResourceIDAllocator::AddBitColumn(uint32_t** words, uint32_t* setCount, bool defaultFlag)
{
    m_BitColumns.push_back(BitColumn{words, setCount, uint8_t(defaultFlag ? 1 : 0)});
    // A column added late still needs room for the indices handed out so far.
    size_t bytes = size_t(BitsToWords(m_Capacity)) * 4;
    if (bytes != 0)
        *words = static_cast<uint32_t*>(GrowBlock(*words, 0, bytes));
}

void ResourceIDAllocator::AddDataColumn(uint32_t elementSize, void** data, const void* defaultValue)
{
    m_DataColumns.push_back(DataColumn{elementSize, data, defaultValue});
    size_t bytes = size_t(elementSize) * m_Capacity;
    if (bytes != 0)
    {
        *data = GrowBlock(*data, 0, bytes);
        for (uint32_t i = 0; i < m_Capacity; ++i)
            std::memcpy(static_cast<uint8_t*>(*data) + size_t(i) * elementSize, defaultValue, elementSize);
    }
}

void ResourceIDAllocator::GrowColumns(uint32_t oldCapacity, uint32_t newCapacity)
{
    for (BitColumn& c : m_BitColumns)
        *c.words = static_cast<uint32_t*>(GrowBlock(*c.words, size_t(BitsToWords(oldCapacity)) * 4, size_t(BitsToWords(newCapacity)) * 4));
    for (DataColumn& c : m_DataColumns)
        *c.data = GrowBlock(*c.data, size_t(c.elementSize) * oldCapacity, size_t(c.elementSize) * newCapacity);
}

uint32_t ResourceIDAllocator::TakeQueuedIndex()
{
    if (m_ReuseDelay == 0)
    {
        uint32_t index = m_ReuseQueue.back();
        m_ReuseQueue.pop_back();
        return index;
    }
    uint32_t index = m_ReuseQueue[m_ReuseHead++];
    size_t remaining = m_ReuseQueue.size() - m_ReuseHead;
    if (m_ReuseHead >= (m_ReuseDelay > remaining ? m_ReuseDelay : remaining))
    {
        std::memmove(m_ReuseQueue.data(), m_ReuseQueue.data() + m_ReuseHead, remaining * sizeof(uint32_t));
        m_ReuseQueue.resize_uninitialized(remaining);
        m_ReuseHead = 0;
    }
    return index;
}

uint32_t ResourceIDAllocator::Allocate()
{
    uint32_t index;
    if (m_ReuseQueue.size() - m_ReuseHead > m_ReuseDelay)
        index = TakeQueuedIndex();
    else
    {
        if (m_NextFresh == m_Capacity)
        {
            if (m_Capacity >= kMaxCapacity)
            {
                ErrorString("ResourceIDAllocator: no indices left");
                return kInvalidIndex;
            }
            uint32_t newCapacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
            GrowColumns(m_Capacity, newCapacity);
            m_FreedBits.resize_filled(BitsToWords(newCapacity), 0);
            m_Capacity = newCapacity;
        }
        index = m_NextFresh++;
    }

    uint32_t word = index / 32, bit = 1u << (index % 32);
    m_FreedBits[word] &= ~bit;
    for (BitColumn& c : m_BitColumns)
    {
        if (c.defaultFlag)
        {
            if (((*c.words)[word] & bit) == 0)
                ++*c.setCount;
            (*c.words)[word] |= bit;
        }
        else
            (*c.words)[word] &= ~bit;
    }
    for (DataColumn& c : m_DataColumns)
        std::memcpy(static_cast<uint8_t*>(*c.data) + size_t(index) * c.elementSize, c.defaultValue, c.elementSize);
    return index;
}

void ResourceIDAllocator::Free(uint32_t index)
{
    // An index never handed out would write outside the columns.
    if (index >= m_NextFresh)
    {
        core::string message = Format("ResourceIDAllocator: freeing index %u that was never allocated", index);
        ErrorString(message.c_str());
        return;
    }
    uint32_t word = index / 32, bit = 1u << (index % 32);
    if (m_FreedBits[word] & bit)
    {
        core::string message = Format("ResourceIDAllocator: freeing index %u that is already free", index);
        ErrorString(message.c_str());
        return;
    }
    m_FreedBits[word] |= bit;
    for (BitColumn& c : m_BitColumns)
    {
        if ((*c.words)[word] & bit)
            --*c.setCount;
        (*c.words)[word] &= ~bit;
    }
    for (DataColumn& c : m_DataColumns)
        std::memcpy(static_cast<uint8_t*>(*c.data) + size_t(index) * c.elementSize, c.defaultValue, c.elementSize);
    m_ReuseQueue.push_back(index);
}

void ResourceIDAllocator::Reset()
{
    m_ReuseQueue.clear_dealloc();
    m_ReuseHead = 0;
    m_NextFresh = 0;
    std::fill(m_FreedBits.begin(), m_FreedBits.end(), 0u);
}

void ResourceIDAllocator::ReleaseStorage()
{
    Reset();
    if (!m_BitColumns.empty() || !m_DataColumns.empty())
        return; // they are sized to the capacity
    m_FreedBits.clear_dealloc();
    m_Capacity = 0;
}

// ---- locked table ----

ResourceIDTable::ResourceIDTable(uint32_t base, uint32_t reuseDelay) : m_Base(base)
{
    m_Allocator.SetReuseDelay(reuseDelay);
}

uint32_t ResourceIDTable::CreateID()
{
    m_Lock.Lock();
    uint32_t index = m_Allocator.Allocate();
    m_Lock.Unlock();
    return index == ResourceIDAllocator::kInvalidIndex ? 0 : m_Base + index;
}

void ResourceIDTable::FreeID(uint32_t id)
{
    if (id == 0 || id < m_Base)
        return;
    m_Lock.Lock();
    m_Allocator.Free(id - m_Base);
    m_Lock.Unlock();
}

void ResourceIDTable::Reset()
{
    m_Lock.Lock();
    m_Allocator.Reset();
    m_Lock.Unlock();
}

void ResourceIDTable::ReleaseStorage()
{
    m_Lock.Lock();
    m_Allocator.ReleaseStorage();
    m_Lock.Unlock();
}

namespace
{
void ResetTextureIDTable(void*) { GetTextureIDTable().ReleaseStorage(); }

RuntimeInitCleanupNode gTextureIDTableNode;
REGISTER_RUNTIME_INIT_CLEANUP(gTextureIDTableNode, nullptr, ResetTextureIDTable, 0, nullptr);
} // namespace

ResourceIDTable& GetTextureIDTable()
{
    static ResourceIDTable table(11, 1024);
    return table;
}

namespace
{
// Made before main, not at the first texture, like every process-wide table.
struct TextureIDTableMaker
{
    TextureIDTableMaker() { GetTextureIDTable(); }
} gTextureIDTableMaker;
} // namespace

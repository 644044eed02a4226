#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

VX_IMPLEMENT_OBJECT(SpriteAtlas, SpriteAtlas, kTypeFlagsNone);

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    const Hash128 h = SpookyHash::Hash128Of(&key, sizeof(key));
    return h.hashData.u32[0] ^ h.hashData.u32[1] ^ h.hashData.u32[2] ^ h.hashData.u32[3];
}

SpriteAtlas::SpriteAtlas(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode), m_RenderDataMap(label), m_PackedSprites(kMemDynamicArray), m_PackedSpriteNamesToIndex(kMemDynamicArray)
{
}

const SpriteAtlasData* SpriteAtlas::Find(const SpriteRenderDataKey& key) const
{
    RenderDataMap::const_iterator it = m_RenderDataMap.find(key);
    return it != m_RenderDataMap.end() ? &it->second : nullptr;
}

void SpriteAtlas::AddPackedSprite(const Sprite& sprite, const SpriteAtlasData& data)
{
    m_PackedSprites.push_back(PPtr<Sprite>(&sprite));
    m_PackedSpriteNamesToIndex.push_back(core::string(sprite.GetName()));
    m_RenderDataMap.insert(sprite.GetRenderDataKey(), data);
}

template <class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_PackedSprites);
    transfer.Align();
    TRANSFER(m_PackedSpriteNamesToIndex);
    transfer.Align();

    // Stored as a list of pairs; reading keeps the first element of a repeated key.
    typedef StoredPair<SpriteRenderDataKey, SpriteAtlasData> Entry;
    PairList<Entry> stored(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : m_RenderDataMap)
            stored.push_back(Entry{entry.first, entry.second});
    transfer.Transfer(stored, "m_RenderDataMap");
    if constexpr (TransferFunction::IsReading())
    {
        m_RenderDataMap = RenderDataMap(GetMemoryLabel());
        for (const Entry& entry : stored)
            m_RenderDataMap.insert(entry.first, entry.second);
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // The remapped references go back into the map.
        for (const Entry& entry : stored)
        {
            RenderDataMap::iterator it = m_RenderDataMap.find(entry.first);
            if (it != m_RenderDataMap.end())
                it->second = entry.second;
        }
    }
    TRANSFER(m_Tag);
    transfer.Align();
    TRANSFER(m_IsVariant);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)

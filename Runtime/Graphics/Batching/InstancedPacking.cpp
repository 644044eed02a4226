#include "Runtime/Graphics/Batching/InstancedPacking.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/VertexKernels.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const float kZeros[32] = {};
const float kOnes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// One walk item: an entry, or a merged group of built-ins.
struct PackItem
{
    int32_t nameId;
    uint8_t builtin;
    uint8_t kind;
    uint8_t shape;
    uint32_t components;
    uint8_t* destination; // instance 0 of the chunk
    uint32_t stride;
};

void Warn(const char* format, int32_t nameId, int32_t instanceID = 0)
{
    LogMessageAt(Format(format, FastPropertyName(nameId).GetName()).c_str(), "", 0, kLogModeWarning | kLogModeDontExtractStacktrace, instanceID);
}

int32_t ToInt(float v)
{
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(v);
}

// Writes N values converted for the item's element kind.
template <uint32_t N>
inline void Store(uint8_t* d, const float* v, uint8_t kind)
{
    if (kind == kInstancedFloat)
        std::memcpy(d, v, N * 4);
    else if (kind == kInstancedHalf)
        for (uint32_t j = 0; j < N; ++j)
        {
            const Half h = FloatToHalf(v[j]);
            std::memcpy(d + 2 * j, &h, 2);
        }
    else
        for (uint32_t j = 0; j < N; ++j)
        {
            const int32_t i = ToInt(v[j]);
            std::memcpy(d + 4 * j, &i, 4);
        }
}

// Calls f(slot) → const float* for each instance slot; a copy loop per component count.
template <uint32_t N, class F>
inline void CopyColumnN(const PackItem& item, uint32_t begin, uint32_t end, F&& values)
{
    for (uint32_t s = begin; s < end; ++s)
        Store<N>(item.destination + size_t(s) * item.stride, values(s), item.kind);
}
template <class F>
void CopyColumn(const PackItem& item, uint32_t begin, uint32_t end, F&& values)
{
    switch (item.components)
    {
        case 1: CopyColumnN<1>(item, begin, end, values); break;
        case 2: CopyColumnN<2>(item, begin, end, values); break;
        case 3: CopyColumnN<3>(item, begin, end, values); break;
        case 4: CopyColumnN<4>(item, begin, end, values); break;
        case 6: CopyColumnN<6>(item, begin, end, values); break;
        case 8: CopyColumnN<8>(item, begin, end, values); break;
        case 12: CopyColumnN<12>(item, begin, end, values); break;
        case 16: CopyColumnN<16>(item, begin, end, values); break;
        case 32: CopyColumnN<32>(item, begin, end, values); break;
        default: break;
    }
}
void FillColumn(const PackItem& item, uint32_t begin, uint32_t end, const float* value)
{
    CopyColumn(item, begin, end, [value](uint32_t) { return value; });
}

// What the source leaves unwritten is zeroed, so no stale heap bytes reach the GPU.
void ZeroColumn(const PackItem& item, uint32_t count)
{
    const uint32_t bytes = item.components * (item.kind == kInstancedHalf ? 2u : 4u);
    for (uint32_t s = 0; s < count; ++s)
        std::memset(item.destination + size_t(s) * item.stride, 0, bytes);
}

enum class Dispatch
{
    kPack,
    kUnhandled,
    kIgnore,
};

// Instance arrays pack int32 built-ins like any array; renderer batches have no rule for them.
Dispatch Classify(const PackItem& item, bool intBuiltinsPacked)
{
    const uint32_t c = item.components;
    if (item.kind == kInstancedInt)
        return c >= 1 && c <= 4 ? (item.builtin == kInstancedCustom || intBuiltinsPacked ? Dispatch::kPack : Dispatch::kUnhandled) : Dispatch::kIgnore;
    switch (c)
    {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 12:
        case 16: return Dispatch::kPack;
        case 32: return item.kind == kInstancedFloat && item.builtin == kInstancedObjectToWorld ? Dispatch::kPack : Dispatch::kUnhandled;
        default: return Dispatch::kIgnore;
    }
}

const char kUnhandled[] = "Instancing: Unhandled property '%s'. Values are undefined.";
const char kIgnore[] = "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.";

// The walk both sources share; `pack` answers false when it wrote nothing (its warning given).
template <class Pack>
void WalkEntries(const InstancedPropertyDesc* entries, uint32_t entryCount, uint32_t groupMask, uint32_t skipMask, void* const* blocks, uint32_t count,
                 bool intBuiltinsPacked, Pack&& pack)
{
    const InstancedBuiltin* rows = GetInstancedBuiltins();
    for (uint32_t i = 0; i < entryCount;)
    {
        const InstancedPropertyDesc& e = entries[i];
        const uint32_t k = e.builtinIndex;
        PackItem item{e.nameId, e.builtinIndex, e.ElementKind(), e.Shape(), e.componentCount,
                      static_cast<uint8_t*>(blocks[e.bufferIndex]) + e.offset, e.stride};
        uint32_t consumed = 1;
        if (k < kInstancedBuiltinCount && (groupMask >> k & 1) != 0 && (skipMask >> k & 1) == 0 && rows[k].groupSize >= 2 &&
            i + rows[k].groupSize <= entryCount)
        {
            consumed = rows[k].groupSize;
            item.components = 0;
            for (uint32_t j = 0; j < consumed; ++j)
                item.components += entries[i + j].componentCount;
        }
        i += consumed;
        const Dispatch d = Classify(item, intBuiltinsPacked);
        bool written = false;
        if (d == Dispatch::kPack)
            written = pack(item);
        else
            Warn(d == Dispatch::kUnhandled ? kUnhandled : kIgnore, item.nameId);
        if (!written)
            ZeroColumn(item, count);
    }
}

// ---- Renderer batches ----

struct NodeSource
{
    const InstancingNodeBatch& batch;
    const ShaderPropertySheet& material;
    uint32_t first, count;
    // Matrix, then its inverse, per slot.
    mutable float scratch[32];

    const InstanceRecord& Record(uint32_t slot, uint32_t j) const { return batch.records[size_t(first + slot) * batch.recordsPerInstance + j]; }
    const RenderNode& Node(uint32_t slot) const { return batch.queue->nodes[Record(slot, 0).words[0]]; }
    static const SpriteNodeData& Sprite(const RenderNode& node) { return *static_cast<const SpriteNodeData*>(node.nodeData); }

    // The custom-property reference of a slot: its sheet and layout hash.
    void CustomProps(uint32_t slot, const ShaderPropertySheet*& sheet, uint32_t& layoutHash) const
    {
        const RenderNode& n = Node(slot);
        if (n.HasCustomPropsArray())
        {
            const uint32_t subMesh = Record(slot, 0).words[1];
            const auto* refs = static_cast<const CustomPropsEntry*>(n.customProperties);
            const CustomPropsEntry& r = refs[subMesh - n.rendererData.staticBatchFirstSubMesh];
            sheet = r.sheet, layoutHash = r.layoutHash;
        }
        else
            sheet = static_cast<const ShaderPropertySheet*>(n.customProperties), layoutHash = n.customPropertiesLayoutHash;
    }

    bool PackBuiltin(const PackItem& item) const
    {
        const uint32_t k = item.builtin, c = item.components;
        const bool isFloat = item.kind == kInstancedFloat;
        const auto records = [&](uint32_t j) { return [this, j](uint32_t s) { return Record(s, j).values; }; };
        if (k == kInstancedRenderingLayer && c == 1 && isFloat)
        {
            for (uint32_t s = 0; s < count; ++s)
                std::memcpy(item.destination + size_t(s) * item.stride, &Node(s).rendererData.renderingLayerMask, 4);
            return true;
        }
        if (k == kInstancedLODFade && c == 2 && isFloat)
        {
            CopyColumn(item, 0, count, [this](uint32_t s) {
                const float x = std::fabs(Node(s).lodFade);
                scratch[0] = x;
                scratch[1] = std::min(std::floor(16.0f * x), 15.0f) * 0.0625f;
                return scratch;
            });
            return true;
        }
        if ((k == kInstancedSpriteFlip && (c == 2 || c == 6)) || (k == kInstancedSpriteColor && c == 4))
        {
            if (!CheckSpriteInstancing(Record(0, 0).words, *batch.queue))
                return false;
            CopyColumn(item, 0, count, [this, k](uint32_t s) -> const float* {
                static const SpriteNodeData kNoSprite = {};
                const SpriteNodeData& sprite = Node(s).nodeData != nullptr ? Sprite(Node(s)) : kNoSprite;
                if (k == kInstancedSpriteColor)
                    return sprite.color;
                float* out = scratch;
                if (k == kInstancedSpriteFlip)
                {
                    *out++ = 1.0f - 2.0f * float(sprite.flipX);
                    *out++ = 1.0f - 2.0f * float(sprite.flipY);
                }
                std::memcpy(out, sprite.color, sizeof(sprite.color));
                return scratch;
            });
            return true;
        }
        if (k >= kInstancedSHAr && k <= kInstancedSHC && c == 4)
            return CopyColumn(item, 0, count, records(batch.shOffset + k - kInstancedSHAr)), true;
        if ((k == kInstancedSHAr && c == 12) || (k == kInstancedSHAr + 3 && c == 16))
        {
            // The SH records lie next to each other in the instance's record row.
            const uint32_t j = batch.shOffset + k - kInstancedSHAr;
            CopyColumn(item, 0, count, [this, j](uint32_t s) { return Record(s, j).values; });
            return true;
        }
        if (k == kInstancedProbesOcclusion && c == 4)
            return CopyColumn(item, 0, count, records(batch.occlusionOffset)), true;
        if ((k == kInstancedLightmapST || k == kInstancedDynamicLightmapST) && c == 4 && isFloat)
            return CopyColumn(item, 0, count, records(batch.lightmapOffset + k - kInstancedLightmapST)), true;
        if (k == kInstancedLightmapST && c == 8 && isFloat)
            return CopyColumn(item, 0, count, records(batch.lightmapOffset)), true;
        if (k == kInstancedObjectToWorld && (c == 16 || c == 32) && isFloat)
        {
            // Float32 matrices go straight into the block.
            for (uint32_t s = 0; s < count; ++s)
            {
                auto* out = reinterpret_cast<Matrix4x4f*>(item.destination + size_t(s) * item.stride);
                const Matrix4x4f& world = Node(s).transform.worldMatrix;
                CopyMatrix4x4(&world, out);
                if (c == 32)
                    InvertMatrixAffine(world, out[1]);
            }
            return true;
        }
        if (k == kInstancedWorldToObject && c == 16 && isFloat)
        {
            for (uint32_t s = 0; s < count; ++s)
                InvertMatrixAffine(Node(s).transform.worldMatrix, *reinterpret_cast<Matrix4x4f*>(item.destination + size_t(s) * item.stride));
            return true;
        }
        Warn(kUnhandled, item.nameId);
        return false;
    }

    bool PackCustom(const PackItem& item) const
    {
        for (uint32_t s = 0; s < count;)
        {
            const ShaderPropertySheet* sheet;
            uint32_t hash;
            CustomProps(s, sheet, hash);
            int32_t index, offset;
            const int32_t where = FindInstancedProperty(item.nameId, item.shape, sheet, material, index, offset);
            uint32_t end = s + 1;
            for (; end < count; ++end)
            {
                const ShaderPropertySheet* other;
                uint32_t otherHash;
                CustomProps(end, other, otherHash);
                if (otherHash != hash)
                    break;
            }
            if (where == 0)
                CopyColumn(item, s, end, [this, offset](uint32_t slot) {
                    const ShaderPropertySheet* own;
                    uint32_t h;
                    CustomProps(slot, own, h);
                    return &own->GetValueAt<float>(offset);
                });
            else
                FillColumn(item, s, end, where == 1 ? &material.GetValueAt<float>(offset) : kZeros);
            s = end;
        }
        return true;
    }
};

// ---- Instance arrays ----

struct ArraySource
{
    const InstancingArrayBatch& batch;
    const ShaderPropertySheet& material;
    uint32_t first, count;
    mutable float scratch[32];

    const ShaderPropertySheet& Sheet() const { return *batch.instanceSheet; }
    static uint32_t ElementBytes(uint8_t shape) { return shape == kInstancedScalar ? 4u : shape == kInstancedVector ? 16u
                                                                                                                    : 64u; }

    bool Pack(const PackItem& item) const
    {
        const uint32_t k = item.builtin, c = item.components;
        const bool floatOrHalf = item.kind != kInstancedInt;
        if (floatOrHalf && c == 4 && k >= kInstancedSHAr && k < kInstancedSHAr + 3 && (batch.presence & kInstancingHasSHA) != 0)
            return FillColumn(item, 0, count, batch.shA[k - kInstancedSHAr]), true;
        if (floatOrHalf && c == 4 && k >= kInstancedSHAr + 3 && k <= kInstancedSHC && (batch.presence & kInstancingHasSHB) != 0)
            return FillColumn(item, 0, count, batch.shB[k - kInstancedSHAr - 3]), true;
        if (floatOrHalf && c == 4 && k == kInstancedProbesOcclusion && (batch.presence & kInstancingHasOcclusion) != 0)
            return FillColumn(item, 0, count, batch.occlusion), true;
        if (floatOrHalf && c == 12 && k == kInstancedSHAr && (batch.presence & kInstancingHasSHA) != 0)
            return FillColumn(item, 0, count, &batch.shA[0][0]), true;
        if (floatOrHalf && c == 16 && k == kInstancedSHAr + 3 && (batch.presence & kInstancingHasSHB) != 0)
            return FillColumn(item, 0, count, &batch.shB[0][0]), true;
        if (item.kind == kInstancedFloat && ((c == 16 && (k == kInstancedObjectToWorld || k == kInstancedWorldToObject)) ||
                                             (c == 32 && k == kInstancedObjectToWorld)))
            return PackMatrices(item), true;
        if (c == 32)
        {
            Warn(kUnhandled, item.nameId);
            return false;
        }
        PackArray(item);
        return true;
    }

    void PackMatrices(const PackItem& item) const
    {
        const int32_t index = Sheet().FindPropertyIndex(GetInstancedBuiltins()[kInstancedObjectToWorld].plainName, kShaderPropMatrix);
        const uint32_t elements = index >= 0 ? uint32_t(Sheet().GetArraySize(index)) : 0;
        const uint32_t end = first + count;
        const uint32_t covered = std::min(elements, end) > first ? std::min(elements, end) - first : 0;
        for (uint32_t s = 0; s < covered; ++s)
        {
            const Matrix4x4f& m = Sheet().GetValueAt<Matrix4x4f>(Sheet().GetValueOffset(index) + int((first + s) * 64));
            auto* out = reinterpret_cast<Matrix4x4f*>(scratch);
            if (item.components == 32)
            {
                CopyMatrix4x4(&m, &out[0]);
                InvertMatrixAffine(m, out[1]);
            }
            else if (item.builtin == kInstancedObjectToWorld)
                CopyMatrix4x4(&m, &out[0]);
            else
                InvertMatrixAffine(m, out[0]);
            std::memcpy(item.destination + size_t(s) * item.stride, scratch, item.components * 4);
        }
        for (uint32_t s = covered; s < count; ++s)
            std::memset(item.destination + size_t(s) * item.stride, 0, item.components * 4);
    }

    void PackArray(const PackItem& item) const
    {
        const uint32_t end = first + count;
        const int32_t index = Sheet().FindPropertyIndex(FastPropertyName(item.nameId), item.shape);
        uint32_t n = 0;
        const uint32_t elementBytes = ElementBytes(item.shape);
        const uint32_t readable = std::min(item.components, elementBytes / 4);
        if (index >= 0)
        {
            n = std::min(uint32_t(Sheet().GetArraySize(index)), end);
            const int base = Sheet().GetValueOffset(index);
            if (n > first)
                CopyColumn(item, 0, n - first, [&](uint32_t s) {
                    std::memcpy(scratch, &Sheet().GetValueAt<float>(base + int((first + s) * elementBytes)), readable * 4);
                    return scratch;
                });
            if (item.builtin == kInstancedSHC && item.components == 4 && batch.occlusionChannel >= 0)
                OverwriteSHCOcclusion(item, n);
            if (n >= end)
                return;
        }
        const uint32_t from = std::max(n, first) - first;
        const int32_t own = material.FindPropertyIndex(FastPropertyName(item.nameId), item.shape);
        const float* value = item.builtin == kInstancedProbesOcclusion ? kOnes : kZeros;
        if (own >= 0)
        {
            std::memset(scratch, 0, sizeof(scratch));
            std::memcpy(scratch, &material.GetValueAt<float>(material.GetValueOffset(own)), readable * 4);
            value = scratch;
        }
        FillColumn(item, from, count, value);
    }

    void OverwriteSHCOcclusion(const PackItem& item, uint32_t n) const
    {
        const int32_t index = Sheet().FindPropertyIndex(GetInstancedBuiltins()[kInstancedProbesOcclusion].plainName, kShaderPropVector);
        if (index < 0)
            return;
        const uint32_t last = std::min(uint32_t(Sheet().GetArraySize(index)), n);
        const int base = Sheet().GetValueOffset(index);
        const uint32_t channel = uint32_t(std::min(batch.occlusionChannel, 3));
        for (uint32_t i = first; i < last; ++i)
        {
            const float v = Sheet().GetValueAt<float>(base + int(i * 16 + channel * 4));
            uint8_t* slot = item.destination + size_t(i - first) * item.stride;
            if (item.kind == kInstancedHalf)
                Store<1>(slot + 6, &v, kInstancedHalf);
            else
                Store<1>(slot + 12, &v, item.kind);
        }
    }
};
} // namespace

bool CheckSpriteInstancing(const uint32_t* firstInstanceRecord, const RenderNodeQueue& queue)
{
    const RenderNode& node = queue.nodes[firstInstanceRecord[0]];
    const SpriteRendererServices* sprites = gSpriteRendererServices.Get();
    if (sprites != nullptr && sprites->drawNode != nullptr && node.drawCallback == sprites->drawNode)
        return true;
    LogMessageAt("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.", "", 0,
                 kLogModeWarning | kLogModeDontExtractStacktrace, node.rendererInstanceID);
    return false;
}

InstancingArrayBatch::InstancingArrayBatch()
{
    for (int i = 0; i < 3; ++i)
        std::memcpy(shA[i], &gDefaultSHConstants[i], 16);
    for (int i = 0; i < 4; ++i)
        std::memcpy(shB[i], &gDefaultSHConstants[3 + i], 16);
}

InstancingArrayBatch::InstancingArrayBatch(ShaderPropertySheet& sheet, const float (*givenA)[4], const float (*givenB)[4], const float* givenOcclusion,
                                           int32_t channel)
    : InstancingArrayBatch()
{
    instanceSheet = &sheet;
    sheet.AddRef();
    occlusionChannel = channel;
    if (givenA != nullptr)
        std::memcpy(shA, givenA, sizeof(shA)), presence |= kInstancingHasSHA;
    else
        skipMask |= 0x10;
    if (givenB != nullptr)
        std::memcpy(shB, givenB, sizeof(shB)), presence |= kInstancingHasSHB;
    else
        skipMask |= 0x80;
    if (givenOcclusion != nullptr)
        std::memcpy(occlusion, givenOcclusion, sizeof(occlusion)), presence |= kInstancingHasOcclusion, occlusionChannel = -1;
}

InstancingArrayBatch::InstancingArrayBatch(const InstancingArrayBatch& other) { *this = other; }

InstancingArrayBatch& InstancingArrayBatch::operator=(const InstancingArrayBatch& other)
{
    if (this == &other)
        return *this;
    if (other.instanceSheet != nullptr)
        other.instanceSheet->AddRef();
    if (instanceSheet != nullptr)
        instanceSheet->Release();
    skipMask = other.skipMask;
    instanceSheet = other.instanceSheet;
    std::memcpy(shA, other.shA, sizeof(shA));
    std::memcpy(shB, other.shB, sizeof(shB));
    std::memcpy(occlusion, other.occlusion, sizeof(occlusion));
    occlusionChannel = other.occlusionChannel;
    presence = other.presence;
    return *this;
}

InstancingArrayBatch::~InstancingArrayBatch()
{
    if (instanceSheet != nullptr)
        instanceSheet->Release();
}

void PackInstancedNodeProperties(const InstancedPropertyDesc* entries, uint32_t entryCount, uint32_t builtinGroupMask, void* const* blocks, uint32_t first,
                                 uint32_t count, const ShaderPropertySheet& materialSheet, const InstancingNodeBatch& batch)
{
    const NodeSource source{batch, materialSheet, first, count, {}};
    WalkEntries(entries, entryCount, builtinGroupMask, batch.skipMask, blocks, count, false, [&](const PackItem& item) {
        return item.builtin == kInstancedCustom ? source.PackCustom(item) : source.PackBuiltin(item);
    });
}

void PackInstancedArrayProperties(const InstancedPropertyDesc* entries, uint32_t entryCount, uint32_t builtinGroupMask, void* const* blocks, uint32_t first,
                                  uint32_t count, const ShaderPropertySheet& materialSheet, const InstancingArrayBatch& batch)
{
    const ArraySource source{batch, materialSheet, first, count, {}};
    WalkEntries(entries, entryCount, builtinGroupMask, batch.skipMask, blocks, count, false, [&](const PackItem& item) { return source.Pack(item); });
}

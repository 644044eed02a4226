#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include <cstddef>
#include <cstdio>
#include "Runtime/Animation/Evaluation/BlobLayout.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

static_assert(sizeof(ControllerConstant) == 48 && offsetof(ControllerConstant, m_Values) == 32 && offsetof(ControllerConstant, m_DefaultValues) == 40);
static_assert(sizeof(LayerConstant) == 48 && offsetof(LayerConstant, m_BodyMask) == 8 && offsetof(LayerConstant, m_SkeletonMask) == 24 &&
              offsetof(LayerConstant, m_DefaultWeight) == 40 && offsetof(LayerConstant, m_SyncedLayerAffectsTiming) == 45);
static_assert(sizeof(StateMachineConstant) == 56 && offsetof(StateMachineConstant, m_DefaultState) == 48);
static_assert(sizeof(StateConstant) == 96 && offsetof(StateConstant, m_NameID) == 48 && offsetof(StateConstant, m_Speed) == 80 &&
              offsetof(StateConstant, m_Mirror) == 91);
static_assert(sizeof(TransitionConstant) == 56 && offsetof(TransitionConstant, m_DestinationState) == 16 && offsetof(TransitionConstant, m_ExitTime) == 40 &&
              offsetof(TransitionConstant, m_InterruptionSource) == 48 && offsetof(TransitionConstant, m_CanTransitionToSelf) == 53);
static_assert(sizeof(ConditionConstant) == 16 && alignof(ConditionConstant) == 4);
static_assert(sizeof(SelectorStateConstant) == 24 && offsetof(SelectorStateConstant, m_IsEntry) == 20);
static_assert(sizeof(SelectorTransitionConstant) == 16 && offsetof(SelectorTransitionConstant, m_ConditionConstantCount) == 4);
static_assert(sizeof(BlendTreeConstant) == 16);
static_assert(sizeof(BlendTreeNodeConstant) == 64 && offsetof(BlendTreeNodeConstant, m_ChildCount) == 12 && offsetof(BlendTreeNodeConstant, m_Blend1dData) == 24 &&
              offsetof(BlendTreeNodeConstant, m_ClipID) == 48 && offsetof(BlendTreeNodeConstant, m_Mirror) == 60);
static_assert(sizeof(Blend1dDataConstant) == 16 && sizeof(Blend2dDataConstant) == 80 && sizeof(BlendDirectDataConstant) == 24);
static_assert(sizeof(ValueArrayConstant) == 16 && sizeof(ValueConstant) == 12 && sizeof(ValueArray) == 96);
static_assert(sizeof(SkeletonMaskRecord) == 16 && sizeof(SkeletonMaskElementRecord) == 8 && sizeof(MotionNeighborList) == 16 && sizeof(LeafInfoConstant) == 24);

// The stored form of an in-memory field of another type: same bytes, other type name.
template <class Stored, class Held>
OffsetPtr<Stored>& StoredAs(OffsetPtr<Held>& field)
{
    static_assert(sizeof(Stored) == sizeof(Held));
    return reinterpret_cast<OffsetPtr<Stored>&>(field);
}

// Vectors are written in flow style: the flag goes on their own node.
template <class TransferFunction>
void MarkFlowStyle(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsTypeTreeBuilding())
        transfer.GetTree().GetNode(transfer.GetCurrent().GetIndex()).m_MetaFlag |= kTransferUsingFlowMappingStyle;
}

#define TRANSFER_BLOB_ARRAY(count, array, alignment) \
    { \
        auto view = MakeBlobArray<alignment>(count, array); \
        transfer.Transfer(view, #array); \
    }

template <class TransferFunction>
void Float3Element::Transfer(TransferFunction& transfer)
{
    MarkFlowStyle(transfer);
    transfer.Transfer(v.x, "x");
    transfer.Transfer(v.y, "y");
    transfer.Transfer(v.z, "z");
    if constexpr (TransferFunction::IsReading())
        v.w = 0.0f;
}

template <class TransferFunction>
void Float4Element::Transfer(TransferFunction& transfer)
{
    MarkFlowStyle(transfer);
    transfer.Transfer(v.x, "x");
    transfer.Transfer(v.y, "y");
    transfer.Transfer(v.z, "z");
    transfer.Transfer(v.w, "w");
}

template <class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ID);
    TRANSFER(m_Type);
    TRANSFER(m_Index);
}

template <class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_Count, m_ValueArray, 4);
}

template <class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    {
        auto view = MakeBlobArray<16>(m_PositionCount, StoredAs<Float3Element>(m_PositionValues));
        transfer.Transfer(view, "m_PositionValues");
    }
    {
        auto view = MakeBlobArray<16>(m_QuaternionCount, StoredAs<Float4Element>(m_QuaternionValues));
        transfer.Transfer(view, "m_QuaternionValues");
    }
    {
        auto view = MakeBlobArray<16>(m_ScaleCount, StoredAs<Float3Element>(m_ScaleValues));
        transfer.Transfer(view, "m_ScaleValues");
    }
    TRANSFER_BLOB_ARRAY(m_FloatCount, m_FloatValues, 4);
    TRANSFER_BLOB_ARRAY(m_IntCount, m_IntValues, 4);
    TRANSFER_BLOB_ARRAY(m_BoolCount, m_BoolValues, 1);
    transfer.Align();
}

template <class TransferFunction>
void SkeletonMaskElementRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PathHash);
    TRANSFER(m_Weight);
}

template <class TransferFunction>
void SkeletonMaskRecord::Transfer(TransferFunction& transfer)
{
    auto view = MakeBlobArray<4>(m_Count, StoredAs<SkeletonMaskElementRecord>(m_Data));
    transfer.Transfer(view, "m_Data");
}

template <class TransferFunction>
void HumanPoseMaskRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(word0);
    TRANSFER(word1);
    TRANSFER(word2);
}

template <class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ConditionMode);
    TRANSFER(m_EventID);
    TRANSFER(m_EventThreshold);
    TRANSFER(m_ExitTime);
}

template <class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray, 8);
    TRANSFER(m_DestinationState);
    TRANSFER(m_FullPathID);
    TRANSFER(m_ID);
    TRANSFER(m_UserID);
    TRANSFER(m_TransitionDuration);
    TRANSFER(m_TransitionOffset);
    TRANSFER(m_ExitTime);
    TRANSFER(m_HasExitTime);
    TRANSFER(m_HasFixedDuration);
    transfer.Align();
    TRANSFER(m_InterruptionSource);
    TRANSFER(m_OrderedInterruption);
    TRANSFER(m_CanTransitionToSelf);
    transfer.Align();
}

template <class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Destination);
    TRANSFER_BLOB_ARRAY(m_ConditionConstantCount, m_ConditionConstantArray, 8);
}

template <class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray, 8);
    TRANSFER(m_FullPathID);
    TRANSFER(m_IsEntry);
    transfer.Align();
}

template <class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildThresholdArray, 4);
}

template <class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_Count, m_NeighborArray, 4);
}

template <class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildPositionArray, 4);
    TRANSFER_BLOB_ARRAY(m_ChildMagnitudeCount, m_ChildMagnitudeArray, 4);
    TRANSFER_BLOB_ARRAY(m_ChildPairVectorCount, m_ChildPairVectorArray, 4);
    TRANSFER_BLOB_ARRAY(m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, 4);
    TRANSFER_BLOB_ARRAY(m_ChildNeighborListCount, m_ChildNeighborListArray, 8);
}

template <class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildBlendEventIDArray, 4);
    TRANSFER(m_NormalizedBlendValues);
    transfer.Align();
}

template <class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_BlendType);
    TRANSFER(m_BlendEventID);
    TRANSFER(m_BlendEventYID);
    TRANSFER_BLOB_ARRAY(m_ChildCount, m_ChildIndices, 4);
    TRANSFER(m_Blend1dData);
    TRANSFER(m_Blend2dData);
    TRANSFER(m_BlendDirectData);
    TRANSFER(m_ClipID);
    TRANSFER(m_Duration);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_Mirror);
    transfer.Align();
    // Version 1 kept the thresholds of a 1D node on the node itself.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        if (m_Blend1dData.IsNull())
            if (BlobAllocator* allocator = CurrentBlobAllocator())
                m_Blend1dData.Set(ConstructInBlob<Blend1dDataConstant>(*allocator));
        if (Blend1dDataConstant* data = m_Blend1dData.Get())
        {
            auto view = MakeBlobArray<4>(data->m_ChildCount, data->m_ChildThresholdArray);
            transfer.Transfer(view, "m_ChildThresholdArray");
        }
    }
}

template <class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_NodeCount, m_NodeArray, 8);
}

template <class TransferFunction>
void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_Count, m_IDArray, 4);
    TRANSFER(m_IndexOffset);
}

namespace
{
// Old states named their leaves' clips by ID; the leaf infos give each ID's clip index.
void RemapLeafClipIDs(StateConstant& state, uint32_t leafInfoCount, const LeafInfoConstant* leafInfos)
{
    for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
    {
        const BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        for (uint32_t n = 0; tree && n < tree->m_NodeCount; ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            if (!node)
                continue;
            const uint32_t stored = node->m_ClipID;
            for (uint32_t k = 0; k < leafInfoCount; ++k)
                for (uint32_t l = 0; l < leafInfos[k].m_Count; ++l)
                    if (leafInfos[k].m_IDArray[l] == stored)
                        node->m_ClipID = leafInfos[k].m_IndexOffset + l;
        }
    }
}
} // namespace

template <class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER_BLOB_ARRAY(m_TransitionConstantCount, m_TransitionConstantArray, 8);
    TRANSFER_BLOB_ARRAY(m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, 4);
    TRANSFER_BLOB_ARRAY(m_BlendTreeCount, m_BlendTreeConstantArray, 8);
    TRANSFER(m_NameID);
    TRANSFER(m_PathID);
    TRANSFER(m_FullPathID);
    TRANSFER(m_TagID);
    TRANSFER(m_SpeedParamID);
    TRANSFER(m_MirrorParamID);
    TRANSFER(m_CycleOffsetParamID);
    TRANSFER(m_TimeParamID);
    TRANSFER(m_Speed);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_IKOnFeet);
    TRANSFER(m_WriteDefaultValues);
    TRANSFER(m_Loop);
    TRANSFER(m_Mirror);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
        m_CycleOffset = 0.0f;
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        // Read beside the state in the same allocator; nothing keeps it afterwards.
        struct
        {
            uint32_t count = 0;
            OffsetPtr<LeafInfoConstant> array;
        } leafInfos;
        auto view = MakeBlobArray<8>(leafInfos.count, leafInfos.array);
        transfer.Transfer(view, "m_LeafInfoArray");
        if (leafInfos.count)
            RemapLeafClipIDs(*this, leafInfos.count, leafInfos.array.Get());
    }
}

template <class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_StateConstantCount, m_StateConstantArray, 8);
    TRANSFER_BLOB_ARRAY(m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray, 8);
    TRANSFER_BLOB_ARRAY(m_SelectorStateConstantCount, m_SelectorStateConstantArray, 8);
    TRANSFER(m_DefaultState);
    TRANSFER(m_SynchronizedLayerCount);
}

template <class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineIndex);
    TRANSFER(m_StateMachineSynchronizedLayerIndex);
    TRANSFER(m_BodyMask);
    TRANSFER(m_SkeletonMask);
    TRANSFER(m_Binding);
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    TRANSFER(m_DefaultWeight);
    TRANSFER(m_IKPass);
    TRANSFER(m_SyncedLayerAffectsTiming);
    transfer.Align();
}

template <class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER_BLOB_ARRAY(m_LayerCount, m_LayerArray, 8);
    TRANSFER_BLOB_ARRAY(m_StateMachineCount, m_StateMachineArray, 8);
    TRANSFER(m_Values);
    TRANSFER(m_DefaultValues);
}

template <class TransferFunction>
void TransferControllerConstant(TransferFunction& transfer, ControllerConstant*& constant, uint32_t& size, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    transfer.Transfer(size, "m_ControllerSize");
    if constexpr (TransferFunction::IsTypeTreeBuilding())
    {
        ControllerConstant walked;
        transfer.Transfer(walked, "m_Controller");
        return;
    }
    else
    {
        if (!constant)
        {
            if constexpr (TransferFunction::IsReading())
            {
                // The block must hold the root too, which is built in it first.
                const size_t reserved = ReservableBlobSize(transfer, size);
                if (reserved)
                    allocator.Reserve(reserved > sizeof(ControllerConstant) ? reserved : sizeof(ControllerConstant));
            }
            constant = ConstructInBlob<ControllerConstant>(allocator);
        }
        transfer.Transfer(*constant, "m_Controller");
    }
}

// The vector records travel inside other constants too (clips, avatars), under every back end.
INSTANTIATE_TEMPLATE_TRANSFER(Float3Element)
INSTANTIATE_TEMPLATE_TRANSFER(Float4Element)

#define VX_FOR_EACH_CONSTANT_BACKEND(X) \
    X(DirectBinaryRead) \
    X(DirectBinaryWrite) \
    X(ConvertingBinaryRead) \
    X(TypeTreeBuildTransfer)
// Every record, so that older forms of one record can be read on their own.
#define VX_FOR_EACH_CONSTANT_RECORD(X, backend) \
    X(ControllerConstant, backend) \
    X(LayerConstant, backend) \
    X(StateMachineConstant, backend) \
    X(StateConstant, backend) \
    X(TransitionConstant, backend) \
    X(ConditionConstant, backend) \
    X(SelectorStateConstant, backend) \
    X(SelectorTransitionConstant, backend) \
    X(BlendTreeConstant, backend) \
    X(BlendTreeNodeConstant, backend) \
    X(LeafInfoConstant, backend) \
    X(ValueArrayConstant, backend) \
    X(ValueArray, backend)
#define VX_INSTANTIATE_RECORD(record, backend) template void record::Transfer<backend>(backend&);
#define VX_INSTANTIATE_CONSTANT(backend) \
    template void TransferControllerConstant<backend>(backend&, ControllerConstant*&, uint32_t&, tessik::memory::ChainedAllocator&); \
    VX_FOR_EACH_CONSTANT_RECORD(VX_INSTANTIATE_RECORD, backend)
VX_FOR_EACH_CONSTANT_BACKEND(VX_INSTANTIATE_CONSTANT)

namespace
{
core::string Fault(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return core::string(text);
}

bool HasStorage(uint32_t type)
{
    return type == kFloatType || type == kIntType || type == kBoolType || type == kTriggerType || type == kPositionType || type == kQuaternionType || type == kScaleType;
}

bool DestinationFits(uint32_t destination, const StateMachineConstant& machine)
{
    if (destination == kNoDestination)
        return true;
    if (destination >= kSelectorStateEncodeKey)
        return destination - kSelectorStateEncodeKey < machine.m_SelectorStateConstantCount;
    return destination < machine.m_StateConstantCount;
}

template <class Record>
bool AllPresent(uint32_t count, const OffsetPtr<OffsetPtr<Record>>& array)
{
    if (count && array.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (array[i].IsNull())
            return false;
    return true;
}

core::string ValidateTransitions(uint32_t count, const OffsetPtr<OffsetPtr<TransitionConstant>>& array, const StateMachineConstant& machine, uint32_t m)
{
    if (!AllPresent(count, array))
        return Fault("state machine %u: a transition is missing", m);
    for (uint32_t t = 0; t < count; ++t)
    {
        const TransitionConstant& transition = *array[t];
        if (!DestinationFits(transition.m_DestinationState, machine))
            return Fault("state machine %u: transition destination %u is neither a state nor a selector", m, transition.m_DestinationState);
        if (!AllPresent(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray))
            return Fault("state machine %u: a transition condition is missing", m);
    }
    return core::string();
}

core::string ValidateBlendTree(const BlendTreeConstant& tree, uint32_t clipCount, uint32_t m, uint32_t s)
{
    if (!AllPresent(tree.m_NodeCount, tree.m_NodeArray))
        return Fault("state machine %u, state %u: a blend tree node is missing", m, s);
    // Which node has claimed each node as its child.
    dynamic_array<uint8_t> hasParent(kMemTempAlloc);
    hasParent.resize_initialized(tree.m_NodeCount, 0);
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        if (node.m_ChildCount && node.m_ChildIndices.IsNull())
            return Fault("state %u: blend tree node %u lists no children", s, n);
        for (uint32_t c = 0; c < node.m_ChildCount; ++c)
        {
            const uint32_t child = node.m_ChildIndices[c];
            if (child <= n || child >= tree.m_NodeCount)
                return Fault("state %u: blend tree node %u has child %u outside the nodes below it", s, n, child);
            if (hasParent[child])
                return Fault("state %u: blend tree node %u has more than one parent", s, child);
            hasParent[child] = 1;
        }
        if (node.m_ClipID != kNoClip && node.m_ClipID >= clipCount)
            return Fault("state %u: blend tree node %u names clip %u past the controller's clips", s, n, node.m_ClipID);
        if (node.m_ChildCount == 0)
            continue;
        uint32_t entries = node.m_ChildCount;
        bool present = true;
        switch (node.m_BlendType)
        {
            case kSimple1D:
                present = !node.m_Blend1dData.IsNull();
                entries = present ? node.m_Blend1dData->m_ChildCount : 0;
                break;
            case kSimpleDirectional2D:
            case kFreeformDirectional2D:
            case kFreeformCartesian2D:
                present = !node.m_Blend2dData.IsNull();
                entries = present ? node.m_Blend2dData->m_ChildCount : 0;
                break;
            case kDirect:
                present = !node.m_BlendDirectData.IsNull();
                entries = present ? node.m_BlendDirectData->m_ChildCount : 0;
                break;
            default: return Fault("state %u: blend tree node %u has unknown blend type %u", s, n, node.m_BlendType);
        }
        if (!present || entries != node.m_ChildCount)
            return Fault("state %u: blend tree node %u has no blend data for each of its %u children", s, n, node.m_ChildCount);
    }
    return core::string();
}
} // namespace

core::string ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount)
{
    if (!AllPresent(constant.m_LayerCount, constant.m_LayerArray))
        return Fault("a layer is missing");
    if (!AllPresent(constant.m_StateMachineCount, constant.m_StateMachineArray))
        return Fault("a state machine is missing");
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
            return Fault("layer %u names state machine %u of %u", l, layer.m_StateMachineIndex, constant.m_StateMachineCount);
        const StateMachineConstant& machine = *constant.m_StateMachineArray[layer.m_StateMachineIndex];
        if (layer.m_StateMachineSynchronizedLayerIndex >= machine.m_SynchronizedLayerCount)
            return Fault("layer %u is synchronized layer %u of a state machine with %u", l, layer.m_StateMachineSynchronizedLayerIndex, machine.m_SynchronizedLayerCount);
        if (const SkeletonMaskRecord* mask = layer.m_SkeletonMask.Get(); mask && mask->m_Count && mask->m_Data.IsNull())
            return Fault("layer %u: its skeleton mask has no elements", l);
    }
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[m];
        if (!AllPresent(machine.m_StateConstantCount, machine.m_StateConstantArray))
            return Fault("state machine %u: a state is missing", m);
        if (!AllPresent(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray))
            return Fault("state machine %u: a selector is missing", m);
        if (machine.m_StateConstantCount && machine.m_DefaultState >= machine.m_StateConstantCount)
            return Fault("state machine %u: default state %u of %u states", m, machine.m_DefaultState, machine.m_StateConstantCount);
        core::string fault = ValidateTransitions(machine.m_AnyStateTransitionConstantCount, machine.m_AnyStateTransitionConstantArray, machine, m);
        if (!fault.empty())
            return fault;
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
        {
            const StateConstant& state = *machine.m_StateConstantArray[s];
            fault = ValidateTransitions(state.m_TransitionConstantCount, state.m_TransitionConstantArray, machine, m);
            if (!fault.empty())
                return fault;
            if (!AllPresent(state.m_BlendTreeCount, state.m_BlendTreeConstantArray))
                return Fault("state machine %u, state %u: a blend tree is missing", m, s);
            if (state.m_BlendTreeConstantIndexCount < machine.m_SynchronizedLayerCount)
                return Fault("state machine %u, state %u: %u motion sets, fewer than its synchronized layers", m, s, state.m_BlendTreeConstantIndexCount);
            for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
            {
                const int32_t index = state.m_BlendTreeConstantIndexArray[i];
                if (index != -1 && (index < 0 || uint32_t(index) >= state.m_BlendTreeCount))
                    return Fault("state machine %u, state %u: blend tree index %u past its blend trees", m, s, uint32_t(index));
            }
            for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
            {
                fault = ValidateBlendTree(*state.m_BlendTreeConstantArray[t], clipCount, m, s);
                if (!fault.empty())
                    return fault;
            }
        }
        for (uint32_t s = 0; s < machine.m_SelectorStateConstantCount; ++s)
        {
            const SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[s];
            if (!AllPresent(selector.m_TransitionConstantCount, selector.m_TransitionConstantArray))
                return Fault("state machine %u, selector %u: a transition is missing", m, s);
            for (uint32_t t = 0; t < selector.m_TransitionConstantCount; ++t)
                if (!DestinationFits(selector.m_TransitionConstantArray[t]->m_Destination, machine))
                    return Fault("state machine %u, selector %u: destination %u is neither a state nor a selector", m, s, selector.m_TransitionConstantArray[t]->m_Destination);
        }
    }
    if (const ValueArrayConstant* values = constant.m_Values.Get())
    {
        if (values->m_Count && values->m_ValueArray.IsNull())
            return Fault("the parameters are missing");
        // A value array made from the constant holds as many values of a type as it lists.
        uint32_t countOfType[kLastType] = {};
        for (uint32_t i = 0; i < values->m_Count; ++i)
            if (HasStorage(values->m_ValueArray[i].m_Type))
                ++countOfType[values->m_ValueArray[i].m_Type == kTriggerType ? kBoolType : values->m_ValueArray[i].m_Type];
        countOfType[kTriggerType] = countOfType[kBoolType];
        for (uint32_t i = 0; i < values->m_Count; ++i)
        {
            const ValueConstant& value = values->m_ValueArray[i];
            if (HasStorage(value.m_Type) && value.m_Index >= countOfType[value.m_Type])
                return Fault("parameter %u of type %u has index %u past its type's values", i, value.m_Type, value.m_Index);
        }
    }
    return core::string();
}

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Stored bytes laid out by hand, word by word, from the record tables.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
};

// One layer over one state machine with one state whose blend tree has one leaf, one float
// parameter with its default.
Bytes SmallController()
{
    Bytes b;
    b.u32(1);                                       // m_LayerArray: 1
    b.u32(0).u32(0);                                // state machine 0, synchronized layer 0
    b.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0x7FFFF); // m_BodyMask
    b.u32(1).u32(0x11223344).f32(0.5f);             // m_SkeletonMask: one element
    b.u32(7).u32(1).f32(1.0f);                      // m_Binding, blending mode, default weight
    b.u8(1).u8(0).u8(0).u8(0);                      // m_IKPass, m_SyncedLayerAffectsTiming, align
    b.u32(1);                                       // m_StateMachineArray: 1
    b.u32(1);                                       //   m_StateConstantArray: 1
    b.u32(0);                                       //     no transitions
    b.u32(1).u32(0);                                //     m_BlendTreeConstantIndexArray: [0]
    b.u32(1);                                       //     m_BlendTreeConstantArray: 1
    b.u32(1);                                       //       m_NodeArray: 1
    b.u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF);       //         1D, no blend parameters
    b.u32(0);                                       //         no children
    b.u32(0);                                       //         m_Blend1dData: no thresholds
    b.u32(0).u32(0).u32(0).u32(0).u32(0);           //         m_Blend2dData: five empty arrays
    b.u32(0).u8(0).u8(0).u8(0).u8(0);               //         m_BlendDirectData
    b.u32(0).f32(2.0f).f32(0.0f);                   //         clip 0, duration 2, cycle offset
    b.u8(1).u8(0).u8(0).u8(0);                      //         m_Mirror, align
    b.u32(0xAABBCCDD).u32(2).u32(3).u32(4);         //     name, path, full path, tag IDs
    b.u32(0).u32(0).u32(0).u32(0);                  //     parameter IDs
    b.f32(1.0f).f32(0.25f);                         //     speed, cycle offset
    b.u8(1).u8(1).u8(0).u8(0);                      //     IK on feet, write defaults, loop, mirror
    b.u32(0);                                       //   no any-state transitions
    b.u32(0);                                       //   no selectors
    b.u32(0).u32(1);                                //   default state 0, one synchronized layer
    b.u32(1).u32(0x1234).u32(1).u32(0);             // m_Values: one float at index 0
    b.u32(0).u32(0).u32(0);                         // m_DefaultValues: no vectors
    b.u32(1).f32(2.5f);                             //   one float
    b.u32(0).u32(0);                                //   no ints, no bools
    return b;
}

ControllerConstant* ReadDirect(const std::vector<uint8_t>& bytes, tessik::memory::ChainedAllocator& allocator, bool* failed = nullptr)
{
    ScopedBlobAllocator scope(&allocator);
    ControllerConstant* constant = ConstructInBlob<ControllerConstant>(allocator);
    DirectBinaryRead reader;
    reader.GetCursor().Init(bytes.data(), bytes.size());
    reader.Transfer(*constant, "m_Controller");
    if (failed)
        *failed = reader.GetCursor().HasFailed();
    return constant;
}

std::vector<uint8_t> WriteDirect(ControllerConstant& constant, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    writer.Transfer(constant, "m_Controller");
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}

template <class T>
void BuildTree(T& value, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuildTransfer builder(tree, 0, &value, sizeof(T));
    builder.Transfer(value, "Base");
}

template <class T>
void ReadConverting(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes, tessik::memory::ChainedAllocator& allocator)
{
    ScopedBlobAllocator scope(&allocator);
    ConvertingBinaryRead reader;
    reader.Init(stored.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    reader.Transfer(value, "Base");
}

// Every field the fixture sets, as read back by any reader.
void ExpectSmallController(const ControllerConstant& c)
{
    ASSERT_EQ(c.m_LayerCount, 1u);
    const LayerConstant& layer = *c.m_LayerArray[0];
    EXPECT_TRUE(layer.m_BodyMask.IsFull());
    ASSERT_FALSE(layer.m_SkeletonMask.IsNull());
    ASSERT_EQ(layer.m_SkeletonMask->m_Count, 1u);
    EXPECT_EQ(layer.m_SkeletonMask->m_Data[0].m_PathHash, 0x11223344u);
    EXPECT_EQ(layer.m_SkeletonMask->m_Data[0].m_Weight, 0.5f);
    EXPECT_EQ(layer.m_Binding, 7u);
    EXPECT_EQ(layer.m_LayerBlendingMode, 1);
    EXPECT_EQ(layer.m_DefaultWeight, 1.0f);
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
    ASSERT_EQ(c.m_StateMachineCount, 1u);
    const StateMachineConstant& machine = *c.m_StateMachineArray[0];
    EXPECT_EQ(machine.m_SynchronizedLayerCount, 1u);
    ASSERT_EQ(machine.m_StateConstantCount, 1u);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    EXPECT_EQ(state.m_TransitionConstantCount, 0u);
    EXPECT_TRUE(state.m_TransitionConstantArray.IsNull());
    ASSERT_EQ(state.m_BlendTreeConstantIndexCount, 1u);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
    EXPECT_EQ(state.m_NameID, 0xAABBCCDDu);
    EXPECT_EQ(state.m_TagID, 4u);
    EXPECT_EQ(state.m_CycleOffset, 0.25f);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    EXPECT_FALSE(state.m_Loop);
    ASSERT_EQ(state.m_BlendTreeCount, 1u);
    const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeCount, 1u);
    const BlendTreeNodeConstant& node = *tree.m_NodeArray[0];
    EXPECT_EQ(node.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_ClipID, 0u);
    EXPECT_EQ(node.m_Duration, 2.0f);
    EXPECT_TRUE(node.m_Mirror);
    ASSERT_FALSE(c.m_Values.IsNull());
    ASSERT_EQ(c.m_Values->m_Count, 1u);
    EXPECT_EQ(c.m_Values->m_ValueArray[0].m_ID, 0x1234u);
    EXPECT_EQ(c.m_Values->m_ValueArray[0].m_Type, uint32_t(kFloatType));
    ASSERT_FALSE(c.m_DefaultValues.IsNull());
    ASSERT_EQ(c.m_DefaultValues->m_FloatCount, 1u);
    EXPECT_EQ(c.m_DefaultValues->m_FloatValues[0], 2.5f);
}
} // namespace

TEST(ControllerConstant, DirectFormReadsTheHandLaidBytesAndWritesThemBack)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    const Bytes fixture = SmallController();
    bool failed = true;
    ControllerConstant* constant = ReadDirect(fixture.data, allocator, &failed);
    EXPECT_FALSE(failed);
    ExpectSmallController(*constant);
    // The direct reader gives every node all three blend data records.
    const BlendTreeNodeConstant& node = *constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
    EXPECT_FALSE(node.m_Blend1dData.IsNull());
    EXPECT_FALSE(node.m_Blend2dData.IsNull());
    EXPECT_FALSE(node.m_BlendDirectData.IsNull());
    EXPECT_EQ(WriteDirect(*constant, allocator), fixture.data);
    EXPECT_EQ(ValidateControllerConstant(*constant, 1), core::string());
}

TEST(ControllerConstant, ConvertingFormReadsWhatTheTypeTreeDescribes)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    const Bytes fixture = SmallController();
    ControllerConstant* constant = ReadDirect(fixture.data, allocator);
    TypeTree tree;
    BuildTree(*constant, tree);
    ControllerConstant* converted = ConstructInBlob<ControllerConstant>(allocator);
    ReadConverting(*converted, tree, fixture.data, allocator);
    ExpectSmallController(*converted);
}

TEST(ControllerConstant, TypeTreeCarriesVersionsAlignAndNamesWithoutAllocating)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ControllerConstant empty;
    TypeTree tree;
    {
        ScopedBlobAllocator scope(&allocator);
        BuildTree(empty, tree);
    }
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    bool sawState = false, sawNode = false, sawBlendingMode = false, sawAlignedBool = false, sawFlowVector = false;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = tree.GetNode(i);
        if (std::strcmp(it.Type(), "StateConstant") == 0)
            sawState = n.m_Version == 3;
        if (std::strcmp(it.Type(), "BlendTreeNodeConstant") == 0)
            sawNode = n.m_Version == 2;
        if (std::strcmp(it.Name(), "(int&)m_LayerBlendingMode") == 0)
            sawBlendingMode = std::strcmp(it.Type(), "int") == 0 && n.m_ByteSize == 4;
        if (std::strcmp(it.Type(), "float3") == 0)
            sawFlowVector = (n.m_MetaFlag & kTransferUsingFlowMappingStyle) != 0;
        if (std::strcmp(it.Name(), "m_SyncedLayerAffectsTiming") == 0)
            sawAlignedBool = n.m_ByteSize == 1 && (n.m_MetaFlag & kAlignBytesFlag) != 0;
    }
    EXPECT_TRUE(sawState);
    EXPECT_TRUE(sawNode);
    EXPECT_TRUE(sawBlendingMode);
    EXPECT_TRUE(sawAlignedBool);
    EXPECT_TRUE(sawFlowVector);
}

TEST(ControllerConstant, NewRecordsTakeTheirTableDefaults)
{
    TransitionConstant transition;
    uint32_t exitBits;
    std::memcpy(&exitBits, &transition.m_ExitTime, 4);
    EXPECT_EQ(exitBits, 0x3F666666u);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(transition.m_DestinationState, 0u);
    StateConstant state;
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    BlendTreeNodeConstant node;
    EXPECT_EQ(node.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(node.m_ClipID, 0xFFFFFFFFu);
    ConditionConstant condition;
    EXPECT_EQ(condition.m_ConditionMode, 1u);
    ValueConstant value;
    EXPECT_EQ(value.m_Type, 10u);
}

TEST(ControllerConstant, WritingNullRecordsPutsDefaultsInTheOwnersAllocator)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ControllerConstant* constant = nullptr;
    uint32_t size = 0;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    TransferControllerConstant(writer, constant, size, allocator);
    writer.GetCursor().CompleteWriting();
    ASSERT_NE(constant, nullptr);
    EXPECT_FALSE(constant->m_Values.IsNull());
    EXPECT_FALSE(constant->m_DefaultValues.IsNull());
    // Size, two empty arrays, an empty values constant and six empty value arrays.
    const Bytes expected = Bytes().u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), expected.data);
}

TEST(ControllerConstant, TheOwnersEntryReservesTheStoredSizeInOneBlock)
{
    const Bytes body = SmallController();
    // A sound size is reserved whole; a damaged one (up to 4 GB) only up to the bytes left.
    for (uint32_t storedSize : {uint32_t(body.data.size()), 0xFFFFFFFFu, 8u})
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        Bytes stored;
        stored.u32(storedSize);
        stored.data.insert(stored.data.end(), body.data.begin(), body.data.end());
        DirectBinaryRead reader;
        reader.GetCursor().Init(stored.data.data(), stored.data.size());
        ControllerConstant* constant = nullptr;
        uint32_t size = 0;
        TransferControllerConstant(reader, constant, size, allocator);
        EXPECT_EQ(size, storedSize);
        ASSERT_NE(constant, nullptr) << storedSize;
        ExpectSmallController(*constant);
        ASSERT_NE(allocator.GetFirstBlock(), nullptr);
        EXPECT_LE(allocator.GetFirstBlock()->capacity, 4096u) << storedSize;
        if (storedSize == body.data.size())
        {
            EXPECT_EQ(allocator.GetFirstBlock(), allocator.GetCurrentBlock());
            EXPECT_GE(allocator.GetFirstBlock()->capacity, body.data.size());
        }
    }
}

TEST(ControllerConstant, ABlobCopiedToAnotherAddressReadsThroughItsOffsets)
{
    // The whole constant is read into one block, then that block is copied elsewhere.
    tessik::memory::ChainedAllocator allocator(kMemAnimation, 1 << 16);
    const Bytes fixture = SmallController();
    ControllerConstant* constant = ReadDirect(fixture.data, allocator);
    const tessik::memory::ChainedAllocator::Block* block = allocator.GetFirstBlock();
    ASSERT_EQ(block, allocator.GetCurrentBlock());
    std::vector<uint8_t> moved(block->capacity + 16);
    const size_t at = reinterpret_cast<uint8_t*>(constant) - block->payload;
    // Keep the copy 16-aligned as the original block was.
    const size_t shift = (16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16;
    std::memcpy(moved.data() + shift, block->payload, block->capacity);
    std::memset(block->payload, 0xEE, block->capacity);
    ExpectSmallController(*reinterpret_cast<ControllerConstant*>(moved.data() + shift + at));
}

TEST(ControllerConstant, DamagedDataFailsTheReadWithoutEndingTheProcess)
{
    const Bytes fixture = SmallController();
    ScopedLogCapture log;
    // Every truncation reads without a crash and reports the damage.
    for (size_t length = 0; length < fixture.data.size(); length += 3)
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        bool failed = false;
        std::vector<uint8_t> cut(fixture.data.begin(), fixture.data.begin() + length);
        ControllerConstant* constant = ReadDirect(cut, allocator, &failed);
        EXPECT_TRUE(failed) << length;
        (void)ValidateControllerConstant(*constant, 1);
    }
    // A count far past the data allocates nothing for it.
    for (size_t word : {0u, 64u, 76u})
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        std::vector<uint8_t> huge = fixture.data;
        huge[word + 3] = 0x7F;
        bool failed = false;
        ReadDirect(huge, allocator, &failed);
        EXPECT_TRUE(failed);
        size_t reserved = 0;
        for (const auto* b = allocator.GetFirstBlock(); b; b = b->next)
            reserved += b->capacity;
        EXPECT_LT(reserved, size_t(1) << 20);
    }
}

TEST(ControllerConstant, ValidationNamesTheFirstBadIndex)
{
    struct Case
    {
        const char* fault;
        std::function<void(ControllerConstant&)> damage;
    };
    auto state = [](ControllerConstant& c) -> StateConstant& { return *c.m_StateMachineArray[0]->m_StateConstantArray[0]; };
    const Case cases[] = {
        {"layer 0 names state machine 3 of 1", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineIndex = 3; }},
        {"layer 0 is synchronized layer 1 of a state machine with 1", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineSynchronizedLayerIndex = 1; }},
        {"state machine 0: default state 4 of 1 states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 4; }},
        {"blend tree node 0 names clip 0 past the controller's clips", [](ControllerConstant&) {}},
        {"blend tree index 5 past its blend trees", [&state](ControllerConstant& c) { state(c).m_BlendTreeConstantIndexArray[0] = 5; }},
        {"parameter 0 of type 1 has index 2 past its type's values", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 2; }},
    };
    for (const Case& c : cases)
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        ControllerConstant* constant = ReadDirect(SmallController().data, allocator);
        c.damage(*constant);
        const uint32_t clips = std::strstr(c.fault, "names clip") ? 0 : 1;
        const core::string fault = ValidateControllerConstant(*constant, clips);
        EXPECT_NE(std::strstr(fault.c_str(), c.fault), nullptr) << fault.c_str() << " / " << c.fault;
    }
}

namespace
{
// A constant built in memory with the transitions, selectors and tree shapes the byte
// fixture lacks.
struct Built
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation};
    ControllerConstant* constant;

    template <class T>
    T* Make()
    {
        return ConstructInBlob<T>(allocator);
    }
    template <class T>
    void Array(uint32_t& count, OffsetPtr<T>& pointer, uint32_t n)
    {
        count = n;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * n, 8));
        for (uint32_t i = 0; i < n; ++i)
            new (&elements[i]) T();
        pointer.Set(elements);
    }

    Built()
    {
        constant = Make<ControllerConstant>();
        Array(constant->m_LayerCount, constant->m_LayerArray, 1);
        constant->m_LayerArray[0].Set(Make<LayerConstant>());
        Array(constant->m_StateMachineCount, constant->m_StateMachineArray, 1);
        StateMachineConstant* machine = Make<StateMachineConstant>();
        constant->m_StateMachineArray[0].Set(machine);
        machine->m_SynchronizedLayerCount = 1;
        Array(machine->m_StateConstantCount, machine->m_StateConstantArray, 2);
        for (uint32_t s = 0; s < 2; ++s)
        {
            StateConstant* state = Make<StateConstant>();
            machine->m_StateConstantArray[s].Set(state);
            Array(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, 1);
            // The second state has no motion.
            state->m_BlendTreeConstantIndexArray[0] = s == 0 ? 0 : -1;
        }
        StateConstant& first = *machine->m_StateConstantArray[0];
        Array(first.m_TransitionConstantCount, first.m_TransitionConstantArray, 1);
        first.m_TransitionConstantArray[0].Set(Make<TransitionConstant>());
        Array(machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, 1);
        SelectorStateConstant* selector = Make<SelectorStateConstant>();
        machine->m_SelectorStateConstantArray[0].Set(selector);
        Array(selector->m_TransitionConstantCount, selector->m_TransitionConstantArray, 1);
        selector->m_TransitionConstantArray[0].Set(Make<SelectorTransitionConstant>());
        // A 1D root over two leaves.
        Array(first.m_BlendTreeCount, first.m_BlendTreeConstantArray, 1);
        BlendTreeConstant* tree = Make<BlendTreeConstant>();
        first.m_BlendTreeConstantArray[0].Set(tree);
        Array(tree->m_NodeCount, tree->m_NodeArray, 3);
        for (uint32_t n = 0; n < 3; ++n)
            tree->m_NodeArray[n].Set(Make<BlendTreeNodeConstant>());
        BlendTreeNodeConstant& root = *tree->m_NodeArray[0];
        Array(root.m_ChildCount, root.m_ChildIndices, 2);
        root.m_ChildIndices[0] = 1;
        root.m_ChildIndices[1] = 2;
        root.m_Blend1dData.Set(Make<Blend1dDataConstant>());
        Array(root.m_Blend1dData->m_ChildCount, root.m_Blend1dData->m_ChildThresholdArray, 2);
        tree->m_NodeArray[1]->m_ClipID = 0;
        tree->m_NodeArray[2]->m_ClipID = 1;
    }
    StateMachineConstant& Machine() { return *constant->m_StateMachineArray[0]; }
    BlendTreeConstant& Tree() { return *Machine().m_StateConstantArray[0]->m_BlendTreeConstantArray[0]; }
};
} // namespace

TEST(ControllerConstant, ValidationChecksDestinationsAndTreeShapes)
{
    struct Case
    {
        const char* fault;
        std::function<void(Built&)> damage;
    };
    auto transition = [](Built& b) -> TransitionConstant& { return *b.Machine().m_StateConstantArray[0]->m_TransitionConstantArray[0]; };
    const Case cases[] = {
        {"", [](Built&) {}},
        {"", [&transition](Built& b) { transition(b).m_DestinationState = 30000; }},
        {"", [&transition](Built& b) { transition(b).m_DestinationState = 0xFFFFFFFF; }},
        {"transition destination 2 is neither", [&transition](Built& b) { transition(b).m_DestinationState = 2; }},
        {"transition destination 30001 is neither", [&transition](Built& b) { transition(b).m_DestinationState = 30001; }},
        {"selector 0: destination 7 is neither", [](Built& b) { b.Machine().m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 7; }},
        {"has child 0 outside the nodes below it", [](Built& b) { b.Tree().m_NodeArray[0]->m_ChildIndices[1] = 0; }},
        {"has child 3 outside the nodes below it", [](Built& b) { b.Tree().m_NodeArray[0]->m_ChildIndices[1] = 3; }},
        {"node 1 has more than one parent", [](Built& b) { b.Tree().m_NodeArray[0]->m_ChildIndices[1] = 1; }},
        {"no blend data for each of its 2 children", [](Built& b) { b.Tree().m_NodeArray[0]->m_Blend1dData->m_ChildCount = 1; }},
        {"no blend data for each of its 2 children", [](Built& b) { b.Tree().m_NodeArray[0]->m_BlendType = kDirect; }},
        {"names clip 1 past", [](Built& b) { b.Tree().m_NodeArray[2]->m_ClipID = 1; }},
        {"blend tree node 0 has unknown blend type 9", [](Built& b) { b.Tree().m_NodeArray[0]->m_BlendType = 9; }},
        {"state machine 0: a transition is missing", [](Built& b) { b.Machine().m_StateConstantArray[0]->m_TransitionConstantArray[0].Set(nullptr); }},
    };
    for (const Case& c : cases)
    {
        Built built;
        c.damage(built);
        const uint32_t clips = std::strcmp(c.fault, "names clip 1 past") == 0 ? 1 : 2;
        const core::string fault = ValidateControllerConstant(*built.constant, clips);
        if (*c.fault == 0)
            EXPECT_EQ(fault, core::string()) << fault.c_str();
        else
            EXPECT_NE(std::strstr(fault.c_str(), c.fault), nullptr) << fault.c_str() << " / " << c.fault;
    }
}

namespace
{
// How states were stored before version 3: leaf infos beside the blend trees, and before
// version 2 a cycle offset that is not kept.
struct OldState
{
    int version = 2;
    uint32_t treeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> trees;
    float cycleOffset = 0.75f;
    uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leafs;

    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        auto view = MakeBlobArray<8>(treeCount, trees);
        transfer.Transfer(view, "m_BlendTreeConstantArray");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
        auto leafView = MakeBlobArray<8>(leafCount, leafs);
        transfer.Transfer(leafView, "m_LeafInfoArray");
    }
};

// An old 1D node with its thresholds on itself.
struct OldNode
{
    uint32_t clip = 3;
    dynamic_array<float> thresholds{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(clip, "m_ClipID");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
    }
};

template <class T>
std::vector<uint8_t> WriteStored(T& value, TypeTree& tree)
{
    BuildTree(value, tree);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(out);
    writer.Transfer(value, "Base");
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}
} // namespace

TEST(ControllerConstant, OldStatesMapLeafClipIDsAndDropTheCycleOffset)
{
    for (int version : {1, 2})
    {
        tessik::memory::ChainedAllocator allocator(kMemAnimation);
        ScopedBlobAllocator scope(&allocator);
        OldState old;
        old.version = version;
        // One tree whose two nodes hold clip IDs 7 and 9; one leaf info (9, 7) at offset 4.
        auto trees = MakeBlobArray<8>(old.treeCount, old.trees);
        SerializeResizeForRead(trees, 1);
        BlendTreeConstant* tree = ConstructInBlob<BlendTreeConstant>(allocator);
        old.trees[0].Set(tree);
        auto nodes = MakeBlobArray<8>(tree->m_NodeCount, tree->m_NodeArray);
        SerializeResizeForRead(nodes, 2);
        for (uint32_t n = 0; n < 2; ++n)
        {
            tree->m_NodeArray[n].Set(ConstructInBlob<BlendTreeNodeConstant>(allocator));
            tree->m_NodeArray[n]->m_ClipID = n == 0 ? 7 : 9;
        }
        auto leafs = MakeBlobArray<8>(old.leafCount, old.leafs);
        SerializeResizeForRead(leafs, 1);
        auto ids = MakeBlobArray<4>(old.leafs[0].m_Count, old.leafs[0].m_IDArray);
        SerializeResizeForRead(ids, 2);
        old.leafs[0].m_IDArray[0] = 9;
        old.leafs[0].m_IDArray[1] = 7;
        old.leafs[0].m_IndexOffset = 4;
        TypeTree stored;
        const std::vector<uint8_t> bytes = WriteStored(old, stored);

        StateConstant state;
        ReadConverting(state, stored, bytes, allocator);
        ASSERT_EQ(state.m_BlendTreeCount, 1u);
        const BlendTreeConstant& read = *state.m_BlendTreeConstantArray[0];
        ASSERT_EQ(read.m_NodeCount, 2u);
        EXPECT_EQ(read.m_NodeArray[0]->m_ClipID, 5u);
        EXPECT_EQ(read.m_NodeArray[1]->m_ClipID, 4u);
        EXPECT_EQ(state.m_CycleOffset, version == 1 ? 0.0f : 0.75f);
    }
}

TEST(ControllerConstant, OldNodesMoveTheirThresholdsIntoTheirOneDimensionalData)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    OldNode old;
    old.thresholds.push_back(0.25f);
    old.thresholds.push_back(0.75f);
    TypeTree stored;
    const std::vector<uint8_t> bytes = WriteStored(old, stored);
    BlendTreeNodeConstant node;
    ReadConverting(node, stored, bytes, allocator);
    EXPECT_EQ(node.m_ClipID, 3u);
    ASSERT_FALSE(node.m_Blend1dData.IsNull());
    ASSERT_EQ(node.m_Blend1dData->m_ChildCount, 2u);
    EXPECT_EQ(node.m_Blend1dData->m_ChildThresholdArray[1], 0.75f);
    // Data the stored node lacks stays null.
    EXPECT_TRUE(node.m_Blend2dData.IsNull());
    EXPECT_TRUE(node.m_BlendDirectData.IsNull());
}

namespace
{
// Layers stored under their old name.
struct OldController
{
    uint32_t count = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> layers;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        auto view = MakeBlobArray<8>(count, layers);
        transfer.Transfer(view, "m_HumanLayerArray");
    }
};
} // namespace

TEST(ControllerConstant, OldFieldNamesReadIntoTheCurrentOnes)
{
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ScopedBlobAllocator scope(&allocator);
    OldController old;
    auto layers = MakeBlobArray<8>(old.count, old.layers);
    SerializeResizeForRead(layers, 1);
    old.layers[0].Set(ConstructInBlob<LayerConstant>(allocator));
    old.layers[0]->m_DefaultWeight = 0.5f;
    TypeTree stored;
    const std::vector<uint8_t> bytes = WriteStored(old, stored);
    ControllerConstant constant;
    ReadConverting(constant, stored, bytes, allocator);
    ASSERT_EQ(constant.m_LayerCount, 1u);
    EXPECT_EQ(constant.m_LayerArray[0]->m_DefaultWeight, 0.5f);
}

// Twenty records of one fixed layout: the converting reader takes them as one run.
TEST(ControllerConstant, ConvertingReadOfManyEqualRecordsKeepsEachOne)
{
    tessik::memory::ChainedAllocator allocator(kMemAnimation);
    ScopedBlobAllocator scope(&allocator);
    TransitionConstant transition;
    auto conditions = MakeBlobArray<8>(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray);
    SerializeResizeForRead(conditions, 20);
    for (uint32_t i = 0; i < 20; ++i)
    {
        ConditionConstant* condition = ConstructInBlob<ConditionConstant>(allocator);
        condition->m_ConditionMode = 3;
        condition->m_EventID = 1000 + i;
        condition->m_EventThreshold = 0.5f * float(i);
        transition.m_ConditionConstantArray[i].Set(condition);
    }
    TypeTree stored;
    const std::vector<uint8_t> bytes = WriteStored(transition, stored);
    TransitionConstant read;
    ReadConverting(read, stored, bytes, allocator);
    ASSERT_EQ(read.m_ConditionConstantCount, 20u);
    for (uint32_t i = 0; i < 20; ++i)
    {
        ASSERT_FALSE(read.m_ConditionConstantArray[i].IsNull());
        EXPECT_EQ(read.m_ConditionConstantArray[i]->m_EventID, 1000 + i);
        EXPECT_EQ(read.m_ConditionConstantArray[i]->m_EventThreshold, 0.5f * float(i));
    }
}

#pragma once
// Hand-built records for the animation playable tests: a controller constant assembled piece
// by piece, and a two-bone animation set (positions of "A" and "B", one float "f") with clips
// whose curves give values a test can work out from the time.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace animtests
{
inline uint32_t Hash(const char* text) { return ComputeCrc32(text, std::strlen(text)); }

// Records of a controller constant in one chained allocator.
struct ConstantBuilder
{
    explicit ConstantBuilder(tessik::memory::ChainedAllocator& a) : allocator(a) {}
    tessik::memory::ChainedAllocator& allocator;

    template <class T>
    T* Make()
    {
        return ConstructInBlob<T>(allocator);
    }
    template <class T>
    T* Array(uint32_t& count, OffsetPtr<T>& pointer, uint32_t n)
    {
        count = n;
        T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * (n ? n : 1), 16));
        for (uint32_t i = 0; i < n; ++i)
            new (&elements[i]) T();
        pointer.Set(elements);
        return elements;
    }
    template <class T>
    void Pointers(uint32_t& count, OffsetPtr<OffsetPtr<T>>& pointer, const std::vector<T*>& items)
    {
        OffsetPtr<T>* slots = Array(count, pointer, uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            slots[i].Set(items[i]);
    }

    ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold = 0.0f)
    {
        ConditionConstant* c = Make<ConditionConstant>();
        c->m_ConditionMode = mode;
        c->m_EventID = id;
        c->m_EventThreshold = threshold;
        return c;
    }
    TransitionConstant* Transition(uint32_t destination, std::vector<ConditionConstant*> conditions, float duration = 0.25f)
    {
        TransitionConstant* t = Make<TransitionConstant>();
        t->m_DestinationState = destination;
        t->m_TransitionDuration = duration;
        Pointers(t->m_ConditionConstantCount, t->m_ConditionConstantArray, conditions);
        return t;
    }
    // A tree of one leaf playing clip `clip`.
    BlendTreeConstant* SingleLeaf(uint32_t clip)
    {
        BlendTreeConstant* tree = Make<BlendTreeConstant>();
        BlendTreeNodeConstant* leaf = Make<BlendTreeNodeConstant>();
        leaf->m_ClipID = clip;
        leaf->m_Duration = 1.0f;
        Pointers(tree->m_NodeCount, tree->m_NodeArray, std::vector<BlendTreeNodeConstant*>{leaf});
        return tree;
    }
    // A root node of `type` over leaves playing clips 0..n-1.
    BlendTreeConstant* Tree(uint32_t type, uint32_t n, BlendTreeNodeConstant** rootOut = nullptr)
    {
        BlendTreeConstant* tree = Make<BlendTreeConstant>();
        std::vector<BlendTreeNodeConstant*> nodes{Make<BlendTreeNodeConstant>()};
        BlendTreeNodeConstant* root = nodes[0];
        root->m_BlendType = type;
        uint32_t* children = Array(root->m_ChildCount, root->m_ChildIndices, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            BlendTreeNodeConstant* leaf = Make<BlendTreeNodeConstant>();
            leaf->m_ClipID = i;
            leaf->m_Duration = 1.0f;
            nodes.push_back(leaf);
            children[i] = i + 1;
        }
        Pointers(tree->m_NodeCount, tree->m_NodeArray, nodes);
        if (rootOut)
            *rootOut = root;
        return tree;
    }
    StateConstant* State(const char* name, BlendTreeConstant* tree, std::vector<TransitionConstant*> transitions = {}, uint32_t motionSets = 1)
    {
        StateConstant* s = Make<StateConstant>();
        s->m_NameID = Hash(name);
        s->m_PathID = s->m_FullPathID = Hash((std::string("Base.") + name).c_str());
        s->m_WriteDefaultValues = true;
        Pointers(s->m_TransitionConstantCount, s->m_TransitionConstantArray, transitions);
        std::vector<BlendTreeConstant*> trees;
        if (tree)
            trees.push_back(tree);
        Pointers(s->m_BlendTreeCount, s->m_BlendTreeConstantArray, trees);
        int32_t* indices = Array(s->m_BlendTreeConstantIndexCount, s->m_BlendTreeConstantIndexArray, motionSets);
        for (uint32_t i = 0; i < motionSets; ++i)
            indices[i] = tree ? 0 : -1;
        return s;
    }
    StateMachineConstant* Machine(std::vector<StateConstant*> states, std::vector<TransitionConstant*> any = {}, uint32_t synchronizedLayers = 1)
    {
        StateMachineConstant* m = Make<StateMachineConstant>();
        Pointers(m->m_StateConstantCount, m->m_StateConstantArray, states);
        Pointers(m->m_AnyStateTransitionConstantCount, m->m_AnyStateTransitionConstantArray, any);
        Pointers(m->m_SelectorStateConstantCount, m->m_SelectorStateConstantArray, std::vector<SelectorStateConstant*>{});
        m->m_SynchronizedLayerCount = synchronizedLayers;
        return m;
    }
    // Parameters (ID, type) in order; each type's values take consecutive indices.
    ValueArrayConstant* Parameters(std::vector<std::pair<uint32_t, uint32_t>> parameters, ValueArray*& defaults)
    {
        ValueArrayConstant* values = Make<ValueArrayConstant>();
        ValueConstant* v = Array(values->m_Count, values->m_ValueArray, uint32_t(parameters.size()));
        uint32_t floats = 0, ints = 0, bools = 0;
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const uint32_t type = parameters[i].second;
            uint32_t& counter = type == kFloatType ? floats : type == kIntType ? ints
                                                                               : bools;
            v[i] = ValueConstant{parameters[i].first, type, counter++};
        }
        defaults = Make<ValueArray>();
        Array(defaults->m_FloatCount, defaults->m_FloatValues, floats);
        Array(defaults->m_IntCount, defaults->m_IntValues, ints);
        Array(defaults->m_BoolCount, defaults->m_BoolValues, bools);
        Array(defaults->m_PositionCount, defaults->m_PositionValues, 0);
        Array(defaults->m_QuaternionCount, defaults->m_QuaternionValues, 0);
        Array(defaults->m_ScaleCount, defaults->m_ScaleValues, 0);
        return values;
    }
    // One layer per entry of `machineOfLayer`, layer weights 1.
    ControllerConstant* Controller(std::vector<StateMachineConstant*> machines, std::vector<std::pair<uint32_t, uint32_t>> parameters,
                                   std::vector<uint32_t> machineOfLayer = {0}, std::vector<uint32_t> syncIndexOfLayer = {})
    {
        ControllerConstant* c = Make<ControllerConstant>();
        std::vector<LayerConstant*> layers;
        for (size_t i = 0; i < machineOfLayer.size(); ++i)
        {
            LayerConstant* layer = Make<LayerConstant>();
            layer->m_StateMachineIndex = machineOfLayer[i];
            layer->m_StateMachineSynchronizedLayerIndex = i < syncIndexOfLayer.size() ? syncIndexOfLayer[i] : 0;
            layer->m_DefaultWeight = 1.0f;
            layer->m_BodyMask = HumanPoseMaskRecord{HumanPoseMask::Full()};
            layers.push_back(layer);
        }
        Pointers(c->m_LayerCount, c->m_LayerArray, layers);
        Pointers(c->m_StateMachineCount, c->m_StateMachineArray, machines);
        ValueArray* defaults = nullptr;
        c->m_Values.Set(Parameters(parameters, defaults));
        c->m_DefaultValues.Set(defaults);
        return c;
    }
};

// An animation set of the given values, with clips of dense linear curves that feed the
// values through `maps`.
struct ValueSet
{
    tessik::memory::HeapAllocator heap{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    std::vector<AnimationClip*> clips;
    std::vector<AnimationSetClip> entries;
    ClipBindings maps;
    AnimationPlayableEvaluationConstant constant;

    ValueSet(std::initializer_list<ValueConstant> list, const ClipBindings& curveMaps) : maps(curveMaps)
    {
        values = static_cast<ValueArrayConstant*>(heap.Allocate(sizeof(ValueArrayConstant), 16));
        new (values) ValueArrayConstant();
        ValueConstant* v = static_cast<ValueConstant*>(heap.Allocate(sizeof(ValueConstant) * list.size(), 16));
        std::copy(list.begin(), list.end(), v);
        values->m_Count = uint32_t(list.size());
        values->m_ValueArray.Set(v);
        defaults = CreateValueArray(values, heap);
        constant.valuesConstant = values;
        constant.defaultValues = defaults;
    }
    ~ValueSet()
    {
        for (AnimationClip* clip : clips)
            DeleteObjectInternal(clip);
        DestroyValueArray(defaults, heap);
        heap.Deallocate(values->m_ValueArray.Get());
        heap.Deallocate(values);
    }
    // A one-second clip whose curves go linearly from `from` to `to`.
    AnimationClip* Linear(const char* name, std::initializer_list<float> from, std::initializer_list<float> to)
    {
        const uint32_t curves = uint32_t(from.size());
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName(name);
        RuntimeBaseAllocator& a = clip->GetMuscleClipAllocator();
        ::Clip* data = CreateClip(a);
        data->m_DenseClip.m_FrameCount = 2;
        data->m_DenseClip.m_CurveCount = curves;
        data->m_DenseClip.m_SampleRate = 1.0f;
        data->m_DenseClip.m_SampleArraySize = 2 * curves;
        float* samples = static_cast<float*>(a.Allocate(sizeof(float) * 2 * curves, 16));
        std::copy(from.begin(), from.end(), samples);
        std::copy(to.begin(), to.end(), samples + curves);
        data->m_DenseClip.m_SampleArray.Set(samples);
        clip->SetMuscleClip(CreateDefaultClipMuscleConstant(data, a));
        Add(clip, int32_t(curves));
        return clip;
    }
    // Curve index per position, float and int value (-1: none; null: none of that kind).
    static ClipBindings Maps(const int16_t* positions, const int16_t* floats, const int16_t* ints = nullptr)
    {
        ClipBindings maps;
        maps.m_PositionIndex = positions;
        maps.m_FloatIndex = floats;
        maps.m_IntIndex = ints;
        return maps;
    }
    void Add(AnimationClip* clip, int32_t curves = 4)
    {
        clips.push_back(clip);
        AnimationSetClip entry;
        entry.m_Clip = clip;
        entry.m_CurveCount = curves;
        entry.m_Bindings = maps;
        entries.push_back(entry);
        constant.clips = entries.data();
        constant.clipCount = int32_t(entries.size());
    }
};

// The animation set of two bones and a float, with clips built as dense or constant curves of
// [A.x, A.y, A.z, f].
struct TwoBoneSet : ValueSet
{
    static constexpr int16_t kPositionMap[2] = {0, -1};
    static constexpr int16_t kFloatMap[1] = {3};

    TwoBoneSet()
        : ValueSet({ValueConstant{Hash("A"), kPositionType, 0}, ValueConstant{Hash("B"), kPositionType, 1}, ValueConstant{Hash("f"), kFloatType, 0}},
                   Maps(kPositionMap, kFloatMap))
    {
        defaults->m_PositionValues[0] = float4(0, 0, 0, 0);
        defaults->m_PositionValues[1] = float4(5, 5, 5, 0);
        defaults->m_FloatValues[0] = 10.0f;
    }
};

// A node output and an evaluation input for the set, made and freed around a test.
struct Evaluation
{
    explicit Evaluation(const AnimationPlayableEvaluationConstant& c) : constant(c)
    {
        node = CreateAnimationNodeOutput(c.valuesConstant, c.isHuman, true, heap);
        output.nodeOutput = node;
        CreateEvaluationInput(input, c, heap);
        ValueArrayMaskSetAll(*input.bindingMask, true);
        input.evaluateGenericValues = true;
    }
    ~Evaluation()
    {
        DestroyEvaluationInput(input, heap);
        DestroyAnimationNodeOutput(node, heap);
    }
    // The rebind walk an Animator runs: every playable below `root` that needs it.
    void Bind(AnimationPlayable& root)
    {
        if (root.AreBindingsDirty() || !root.IsBound())
        {
            root.DeallocateBindings();
            root.AllocateBindings(constant);
        }
        for (int32_t i = 0; i < root.GetInputCount(); ++i)
            if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(root, i))
                Bind(*in);
    }
    void Run(AnimationPlayable& root)
    {
        Bind(root);
        root.ProcessRootMotion(constant, input, output);
        root.ProcessAnimation(constant, input, output);
    }
    float4 A() const { return node->m_Values->m_PositionValues[0]; }
    float4 B() const { return node->m_Values->m_PositionValues[1]; }
    float F() const { return node->m_Values->m_FloatValues[0]; }

    tessik::memory::HeapAllocator heap{kMemAnimation};
    const AnimationPlayableEvaluationConstant& constant;
    AnimationNodeOutput* node = nullptr;
    AnimationPlayableEvaluationInput input;
    AnimationPlayableEvaluationOutput output;
};

// A playable manager and one graph per test.
class AnimationGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePlayableManager();
        graph = PlayableGraph::Create("animation test");
    }
    void TearDown() override { DestroyPlayableManager(); }
    template <class T>
    T& New()
    {
        return *CreateAnimationPlayable<T>(*graph);
    }
    PlayableGraph* graph = nullptr;
};
} // namespace animtests

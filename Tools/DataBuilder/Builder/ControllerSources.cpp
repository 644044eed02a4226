#include "Tools/DataBuilder/Builder/ControllerSources.h"
#include <map>
#include <new>
#include <vector>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
typedef rapidjson::Value Json;

struct Failure
{
    std::string problem;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Failure{where + ": " + what}; }

const Json* Find(const Json& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const Json& Array(const Json& object, const char* name, const std::string& where)
{
    static const Json empty(rapidjson::kArrayType);
    const Json* value = Find(object, name);
    if (!value)
        return empty;
    if (!value->IsArray())
        Fail(where + "." + name, "must be an array");
    return *value;
}

std::string String(const Json& object, const char* name, const std::string& where, const char* fallback = nullptr)
{
    const Json* value = Find(object, name);
    if (!value)
    {
        if (fallback)
            return fallback;
        Fail(where + "." + name, "is missing");
    }
    if (!value->IsString())
        Fail(where + "." + name, "must be a string");
    return value->GetString();
}

float Number(const Json& object, const char* name, float fallback, const std::string& where)
{
    const Json* value = Find(object, name);
    if (!value)
        return fallback;
    if (!value->IsNumber())
        Fail(where + "." + name, "must be a number");
    return value->GetFloat();
}

bool Flag(const Json& object, const char* name, bool fallback, const std::string& where)
{
    const Json* value = Find(object, name);
    if (!value)
        return fallback;
    if (!value->IsBool())
        Fail(where + "." + name, "must be true or false");
    return value->GetBool();
}

// How many times its own length a state's clip takes to play once. A "duration" there would read
// as seconds, which it never was: refused rather than taken as a factor.
float LengthScale(const Json& motion, float fallback, const std::string& where)
{
    if (Find(motion, "duration"))
        Fail(where + ".duration", "is no field of a motion; lengthScale scales its clip's length");
    return Number(motion, "lengthScale", fallback, where);
}

std::string At(const std::string& where, const char* member, size_t index) { return where + "." + member + "[" + std::to_string(index) + "]"; }

// Builds the records in the controller's allocator, the names in its table of strings.
class Compiler
{
public:
    Compiler(AnimatorController& controller, size_t clipCount) : m_Controller(controller), m_Allocator(controller.GetAllocator()), m_ClipCount(clipCount) {}

    ControllerConstant* Compile(const Json& fields)
    {
        m_Controller.GetTOS().clear();
        ControllerConstant* constant = New<ControllerConstant>();
        CompileParameters(Array(fields, "parameters", "fields"), *constant);
        const Json& layers = Array(fields, "layers", "fields");
        OffsetPtr<LayerConstant>* layerArray = NewPointers<LayerConstant>(layers.Size());
        OffsetPtr<StateMachineConstant>* machineArray = NewPointers<StateMachineConstant>(layers.Size());
        for (rapidjson::SizeType l = 0; l < layers.Size(); ++l)
        {
            const std::string path = "layers[" + std::to_string(l) + "]";
            const std::string name = String(layers[l], "name", path);
            LayerConstant* layer = New<LayerConstant>();
            layer->m_StateMachineIndex = l;
            layer->m_BodyMask.word0 = layer->m_BodyMask.word1 = 0xFFFFFFFFu;
            layer->m_BodyMask.word2 = 0x7FFFFu;
            layer->m_Binding = Id(name);
            layer->m_DefaultWeight = Number(layers[l], "weight", l == 0 ? 1.0f : 0.0f, path);
            layer->m_LayerBlendingMode = int32_t(Number(layers[l], "blending", 0.0f, path));
            layerArray[l].Set(layer);
            machineArray[l].Set(CompileMachine(layers[l], name, path));
        }
        constant->m_LayerCount = layers.Size();
        constant->m_LayerArray.Set(layerArray);
        constant->m_StateMachineCount = layers.Size();
        constant->m_StateMachineArray.Set(machineArray);
        return constant;
    }

private:
    template <class T>
    T* New()
    {
        T* record = ConstructInBlob<T>(m_Allocator);
        if (!record)
            Fail("fields", "out of memory");
        return record;
    }
    template <class T>
    T* NewArray(size_t count)
    {
        if (count == 0)
            return nullptr;
        T* elements = static_cast<T*>(m_Allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
        if (!elements)
            Fail("fields", "out of memory");
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
        return elements;
    }
    template <class T>
    OffsetPtr<T>* NewPointers(size_t count) { return NewArray<OffsetPtr<T>>(count); }

    uint32_t Id(const std::string& name)
    {
        const uint32_t id = ComputeCrc32(name.data(), name.size());
        m_Controller.GetTOS().emplace(id, core::string(name.c_str()));
        return id;
    }

    struct Parameter
    {
        uint32_t id;
        uint32_t type;
    };

    void CompileParameters(const Json& parameters, ControllerConstant& constant)
    {
        ValueArrayConstant* values = New<ValueArrayConstant>();
        ValueArray* defaults = New<ValueArray>();
        ValueConstant* entries = NewArray<ValueConstant>(parameters.Size());
        std::vector<float> floats;
        std::vector<int32_t> ints;
        std::vector<uint8_t> bools;
        for (rapidjson::SizeType p = 0; p < parameters.Size(); ++p)
        {
            const std::string where = "parameters[" + std::to_string(p) + "]";
            const std::string name = String(parameters[p], "name", where);
            const std::string type = String(parameters[p], "type", where);
            if (m_Parameters.count(name))
                Fail(where + ".name", "a second parameter '" + name + "'");
            ValueConstant& entry = entries[p];
            entry.m_ID = Id(name);
            const float value = Number(parameters[p], "default", 0.0f, where);
            if (type == "float")
            {
                entry.m_Type = kFloatType;
                entry.m_Index = uint32_t(floats.size());
                floats.push_back(value);
            }
            else if (type == "int")
            {
                entry.m_Type = kIntType;
                entry.m_Index = uint32_t(ints.size());
                ints.push_back(int32_t(value));
            }
            else if (type == "bool" || type == "trigger")
            {
                entry.m_Type = type == "bool" ? kBoolType : kTriggerType;
                entry.m_Index = uint32_t(bools.size());
                bools.push_back(Flag(parameters[p], "default", false, where) ? 1 : 0);
            }
            else
                Fail(where + ".type", "is not float, int, bool or trigger");
            m_Parameters[name] = Parameter{entry.m_ID, entry.m_Type};
        }
        values->m_Count = parameters.Size();
        values->m_ValueArray.Set(entries);
        Fill(defaults->m_FloatCount, defaults->m_FloatValues, floats);
        Fill(defaults->m_IntCount, defaults->m_IntValues, ints);
        bool* boolValues = NewArray<bool>(bools.size());
        for (size_t i = 0; i < bools.size(); ++i)
            boolValues[i] = bools[i] != 0;
        defaults->m_BoolCount = uint32_t(bools.size());
        defaults->m_BoolValues.Set(boolValues);
        constant.m_Values.Set(values);
        constant.m_DefaultValues.Set(defaults);
    }

    template <class T>
    void Fill(uint32_t& count, OffsetPtr<T>& pointer, const std::vector<T>& source)
    {
        T* elements = NewArray<T>(source.size());
        for (size_t i = 0; i < source.size(); ++i)
            elements[i] = source[i];
        count = uint32_t(source.size());
        pointer.Set(elements);
    }

    const Parameter& FindParameter(const std::string& name, const std::string& where)
    {
        auto it = m_Parameters.find(name);
        if (it == m_Parameters.end())
            Fail(where, "no parameter '" + name + "'");
        return it->second;
    }

    uint32_t Motion(const Json& source, const std::string& where)
    {
        const Json* motion = Find(source, "motion");
        if (!motion)
            return kNoClip;
        if (!motion->IsUint() || motion->GetUint() >= m_ClipCount)
            Fail(where + ".motion", "no clip " + std::to_string(motion->IsUint() ? motion->GetUint() : 0) + " among the " + std::to_string(m_ClipCount) +
                                        " of m_AnimationClips");
        return motion->GetUint();
    }

    BlendTreeConstant* CompileBlendTree(const Json& state, const std::string& where)
    {
        BlendTreeConstant* tree = New<BlendTreeConstant>();
        const Json* blend = Find(state, "blendTree");
        const float lengthScale = LengthScale(state, 1.0f, where);
        if (!blend)
        {
            // One leaf playing the state's clip (or nothing).
            BlendTreeNodeConstant* leaf = New<BlendTreeNodeConstant>();
            leaf->m_ClipID = Motion(state, where);
            leaf->m_Duration = lengthScale;
            OffsetPtr<BlendTreeNodeConstant>* nodes = NewPointers<BlendTreeNodeConstant>(1);
            nodes[0].Set(leaf);
            tree->m_NodeCount = 1;
            tree->m_NodeArray.Set(nodes);
            return tree;
        }
        const std::string at = where + ".blendTree";
        const Json& children = Array(*blend, "children", at);
        if (children.Empty())
            Fail(at + ".children", "must list at least one child");
        const Parameter& parameter = FindParameter(String(*blend, "parameter", at), at + ".parameter");
        if (parameter.type != kFloatType)
            Fail(at + ".parameter", "must name a float parameter");
        const uint32_t count = children.Size();
        OffsetPtr<BlendTreeNodeConstant>* nodes = NewPointers<BlendTreeNodeConstant>(count + 1);
        BlendTreeNodeConstant* root = New<BlendTreeNodeConstant>();
        root->m_BlendType = kSimple1D;
        root->m_BlendEventID = parameter.id;
        root->m_ChildCount = count;
        uint32_t* indices = NewArray<uint32_t>(count);
        Blend1dDataConstant* data = New<Blend1dDataConstant>();
        float* thresholds = NewArray<float>(count);
        float last = -INFINITY;
        for (uint32_t c = 0; c < count; ++c)
        {
            const std::string child = At(at, "children", c);
            indices[c] = c + 1;
            thresholds[c] = Number(children[c], "threshold", float(c), child);
            if (thresholds[c] < last)
                Fail(child + ".threshold", "must not be below the one before");
            last = thresholds[c];
            BlendTreeNodeConstant* leaf = New<BlendTreeNodeConstant>();
            leaf->m_ClipID = Motion(children[c], child);
            leaf->m_Duration = LengthScale(children[c], lengthScale, child);
            nodes[c + 1].Set(leaf);
        }
        root->m_ChildIndices.Set(indices);
        data->m_ChildCount = count;
        data->m_ChildThresholdArray.Set(thresholds);
        root->m_Blend1dData.Set(data);
        nodes[0].Set(root);
        tree->m_NodeCount = count + 1;
        tree->m_NodeArray.Set(nodes);
        return tree;
    }

    uint32_t ConditionMode(const std::string& mode, uint32_t type, const std::string& where)
    {
        static const std::map<std::string, uint32_t> kModes = {{"if", 1}, {"ifNot", 2}, {"greater", 3}, {"less", 4}, {"equals", 6}, {"notEqual", 7}};
        auto it = kModes.find(mode);
        if (it == kModes.end())
            Fail(where, "is not if, ifNot, greater, less, equals or notEqual");
        const bool boolean = type == kBoolType || type == kTriggerType;
        if (boolean != (it->second <= 2) || (it->second >= 6 && type != kIntType))
            Fail(where, "'" + mode + "' does not test a parameter of that type");
        return it->second;
    }

    TransitionConstant* CompileTransition(const Json& source, const std::map<std::string, uint32_t>& states, const std::string& fromPath, const std::string& where)
    {
        TransitionConstant* t = New<TransitionConstant>();
        const std::string to = String(source, "to", where);
        auto it = states.find(to);
        if (it == states.end())
            Fail(where + ".to", "no state '" + to + "'");
        t->m_DestinationState = it->second;
        t->m_TransitionDuration = Number(source, "duration", 0.25f, where);
        t->m_TransitionOffset = Number(source, "offset", 0.0f, where);
        t->m_ExitTime = Number(source, "exitTime", 0.9f, where);
        t->m_HasExitTime = Flag(source, "hasExitTime", false, where);
        t->m_HasFixedDuration = Flag(source, "fixedDuration", false, where);
        t->m_CanTransitionToSelf = Flag(source, "canTransitionToSelf", false, where);
        const std::string name = fromPath + " -> " + to;
        t->m_ID = t->m_FullPathID = Id(name);
        const Json& conditions = Array(source, "conditions", where);
        OffsetPtr<ConditionConstant>* array = NewPointers<ConditionConstant>(conditions.Size());
        for (rapidjson::SizeType c = 0; c < conditions.Size(); ++c)
        {
            const std::string at = At(where, "conditions", c);
            const Parameter& parameter = FindParameter(String(conditions[c], "parameter", at), at + ".parameter");
            ConditionConstant* condition = New<ConditionConstant>();
            condition->m_ConditionMode = ConditionMode(String(conditions[c], "mode", at), parameter.type, at + ".mode");
            condition->m_EventID = parameter.id;
            condition->m_EventThreshold = Number(conditions[c], "threshold", 0.0f, at);
            condition->m_ExitTime = t->m_ExitTime;
            array[c].Set(condition);
        }
        t->m_ConditionConstantCount = conditions.Size();
        t->m_ConditionConstantArray.Set(array);
        return t;
    }

    StateMachineConstant* CompileMachine(const Json& layer, const std::string& layerName, const std::string& where)
    {
        StateMachineConstant* machine = New<StateMachineConstant>();
        const Json& states = Array(layer, "states", where);
        std::map<std::string, uint32_t> index;
        for (rapidjson::SizeType s = 0; s < states.Size(); ++s)
        {
            const std::string name = String(states[s], "name", At(where, "states", s));
            if (!index.emplace(name, s).second)
                Fail(At(where, "states", s) + ".name", "a second state '" + name + "'");
        }
        OffsetPtr<StateConstant>* array = NewPointers<StateConstant>(states.Size());
        for (rapidjson::SizeType s = 0; s < states.Size(); ++s)
        {
            const std::string at = At(where, "states", s);
            const Json& source = states[s];
            StateConstant* state = New<StateConstant>();
            const std::string name = String(source, "name", at);
            const std::string path = layerName + "." + name;
            state->m_NameID = Id(name);
            state->m_PathID = state->m_FullPathID = Id(path);
            const std::string tag = String(source, "tag", at, "");
            state->m_TagID = tag.empty() ? 0 : Id(tag);
            state->m_Speed = Number(source, "speed", 1.0f, at);
            state->m_CycleOffset = Number(source, "cycleOffset", 0.0f, at);
            state->m_Loop = Flag(source, "loop", false, at);
            state->m_WriteDefaultValues = Flag(source, "writeDefaults", true, at);
            if (const Json* speed = Find(source, "speedParameter"))
                state->m_SpeedParamID = FindParameter(speed->IsString() ? speed->GetString() : "", at + ".speedParameter").id;
            // One motion set: the state's blend tree.
            OffsetPtr<BlendTreeConstant>* trees = NewPointers<BlendTreeConstant>(1);
            trees[0].Set(CompileBlendTree(source, at));
            int32_t* treeIndex = NewArray<int32_t>(1);
            treeIndex[0] = 0;
            state->m_BlendTreeCount = 1;
            state->m_BlendTreeConstantArray.Set(trees);
            state->m_BlendTreeConstantIndexCount = 1;
            state->m_BlendTreeConstantIndexArray.Set(treeIndex);
            const Json& transitions = Array(source, "transitions", at);
            OffsetPtr<TransitionConstant>* transitionArray = NewPointers<TransitionConstant>(transitions.Size());
            for (rapidjson::SizeType t = 0; t < transitions.Size(); ++t)
                transitionArray[t].Set(CompileTransition(transitions[t], index, path, At(at, "transitions", t)));
            state->m_TransitionConstantCount = transitions.Size();
            state->m_TransitionConstantArray.Set(transitionArray);
            array[s].Set(state);
        }
        machine->m_StateConstantCount = states.Size();
        machine->m_StateConstantArray.Set(array);
        const Json& any = Array(layer, "anyStateTransitions", where);
        OffsetPtr<TransitionConstant>* anyArray = NewPointers<TransitionConstant>(any.Size());
        for (rapidjson::SizeType t = 0; t < any.Size(); ++t)
            anyArray[t].Set(CompileTransition(any[t], index, layerName + ".Any State", At(where, "anyStateTransitions", t)));
        machine->m_AnyStateTransitionConstantCount = any.Size();
        machine->m_AnyStateTransitionConstantArray.Set(anyArray);
        machine->m_SynchronizedLayerCount = 1;
        if (!states.Empty())
        {
            const std::string initial = String(layer, "defaultState", where, states[0]["name"].GetString());
            auto it = index.find(initial);
            if (it == index.end())
                Fail(where + ".defaultState", "no state '" + initial + "'");
            machine->m_DefaultState = it->second;
        }
        return machine;
    }

    AnimatorController& m_Controller;
    tessik::memory::ChainedAllocator& m_Allocator;
    size_t m_ClipCount;
    std::map<std::string, Parameter> m_Parameters;
};
} // namespace

bool IsControllerSourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("layers"); }

bool FillControllerFromSource(AnimatorController& controller, const rapidjson::Value& fields, size_t clipCount, std::string& problem)
{
    controller.GetAllocator().Reset();
    controller.SetControllerConstant(nullptr, 0);
    try
    {
        Compiler compiler(controller, clipCount);
        ControllerConstant* constant = compiler.Compile(fields);
        const core::string fault = ValidateControllerConstant(*constant, uint32_t(clipCount));
        if (!fault.empty())
            Fail("layers", fault.c_str());
        controller.SetControllerConstant(constant, 0);
        return true;
    }
    catch (const Failure& failure)
    {
        controller.GetAllocator().Reset();
        controller.GetTOS().clear();
        problem = failure.problem;
        return false;
    }
}

// One frame of 100 humanoid characters: retargeting a muscle pose onto the skeleton, IK on the
// four limb goals and the write-back into the avatar skeleton, against a plain loop of the same
// retargeting and two-bone maths over plain arrays.
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <vector>
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/Human/HumanIK.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

using namespace human;

namespace
{
constexpr int kCharacters = 100;

AvatarNodeDescription Bone(const char* path, float x, float y, float z, int32_t bone)
{
    AvatarNodeDescription n;
    n.path = path;
    n.local.t = float4(x, y, z, 0);
    n.humanBone = bone;
    return n;
}

AvatarDescription Humanoid()
{
    AvatarDescription d;
    d.humanoid = true;
    d.nodes = {Bone("Hips", 0, 1, 0, kHips),
               Bone("Hips/LUL", -0.1f, 0, 0, kLeftUpperLeg),
               Bone("Hips/LUL/LLL", 0, -0.45f, 0.05f, kLeftLowerLeg),
               Bone("Hips/LUL/LLL/LF", 0, -0.45f, -0.05f, kLeftFoot),
               Bone("Hips/LUL/LLL/LF/LT", 0, -0.05f, 0.1f, kLeftToes),
               Bone("Hips/RUL", 0.1f, 0, 0, kRightUpperLeg),
               Bone("Hips/RUL/RLL", 0, -0.45f, 0.05f, kRightLowerLeg),
               Bone("Hips/RUL/RLL/RF", 0, -0.45f, -0.05f, kRightFoot),
               Bone("Hips/RUL/RLL/RF/RT", 0, -0.05f, 0.1f, kRightToes),
               Bone("Hips/Spine", 0, 0.1f, 0, kSpine),
               Bone("Hips/Spine/Chest", 0, 0.2f, 0, kChest),
               Bone("Hips/Spine/Chest/Neck", 0, 0.3f, 0, kNeck),
               Bone("Hips/Spine/Chest/Neck/Head", 0, 0.1f, 0, kHead),
               Bone("Hips/Spine/Chest/LS", -0.05f, 0.25f, 0, kLeftShoulder),
               Bone("Hips/Spine/Chest/LS/LUA", -0.15f, 0, 0, kLeftUpperArm),
               Bone("Hips/Spine/Chest/LS/LUA/LLA", -0.3f, 0, -0.03f, kLeftLowerArm),
               Bone("Hips/Spine/Chest/LS/LUA/LLA/LH", -0.25f, 0, 0.03f, kLeftHand),
               Bone("Hips/Spine/Chest/RS", 0.05f, 0.25f, 0, kRightShoulder),
               Bone("Hips/Spine/Chest/RS/RUA", 0.15f, 0, 0, kRightUpperArm),
               Bone("Hips/Spine/Chest/RS/RUA/RLA", 0.3f, 0, -0.03f, kRightLowerArm),
               Bone("Hips/Spine/Chest/RS/RUA/RLA/RH", 0.25f, 0, 0.03f, kRightHand)};
    return d;
}

void StartMemory()
{
    static const bool ready = [] {
        RecordMainThread();
        GetMemoryManager().InitializeMainThread();
        return true;
    }();
    (void)ready;
}

float Muscle(int character, int m) { return 0.4f * std::sin(0.37f * float(m) + 0.11f * float(character)); }

struct Character
{
    AvatarHumanOutput* output = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarMemory memory;
};

struct EngineSide
{
    tessik::memory::ChainedAllocator allocator{kMemAnimation, 1 << 16};
    AvatarConstant* constant = nullptr;
    AvatarInput input;
    std::vector<Character> characters;

    EngineSide()
    {
        StartMemory();
        std::map<uint32_t, core::string> paths;
        std::string problem;
        constant = BuildAvatarConstant(Humanoid(), allocator, paths, problem);
        characters.resize(kCharacters);
        for (int c = 0; c < kCharacters; ++c)
        {
            Character& ch = characters[size_t(c)];
            ch.output = CreateAvatarHumanOutput(*constant, allocator);
            ch.workspace = CreateAvatarWorkspace(*constant, allocator);
            HumanPose& pose = ch.output->m_HumanPose[0];
            pose.m_RootX.t = float4(0, 1, 0, 0);
            for (int m = 0; m < kMuscleCount; ++m)
                pose.m_DoFArray[m] = Muscle(c, m);
            HumanPoseCopy(ch.output->m_HumanPose[1], pose);
        }
    }

    void Frame()
    {
        for (Character& ch : characters)
        {
            HumanEvaluateToSkeleton(*constant, input, *ch.output, ch.memory, *ch.workspace, true);
            // Four position goals a little off the limbs' ends, as a script's IK pass would set.
            HumanPose& ik = ch.output->m_HumanPose[2];
            const float4 goals[4] = {float4(-0.15f, 0.1f, 0.1f, 0), float4(0.15f, 0.1f, 0.1f, 0), float4(-0.5f, 1.2f, 0.2f, 0), float4(0.5f, 1.2f, 0.2f, 0)};
            for (int g = 0; g < kGoalCount; ++g)
            {
                ik.m_GoalArray[g].m_X.t = goals[g];
                ik.m_GoalArray[g].m_WeightT = 1.0f;
            }
            HumanSolveIK(*constant, *ch.output, *ch.workspace, false);
            HumanWriteSkeleton(*constant, *ch.output, *ch.workspace);
        }
    }
};

// The baseline: the same skeleton in plain arrays, with library trigonometry.
struct Plain
{
    struct Node
    {
        int parent;
        float4 t;
        int bone;
    };
    std::vector<Node> nodes;
    std::vector<std::vector<xform>> local, global, out;
    std::vector<std::vector<float>> muscles;

    Plain()
    {
        nodes.push_back({-1, float4(), -1});
        std::map<std::string, int> byPath{{"", 0}};
        for (const AvatarNodeDescription& n : Humanoid().nodes)
        {
            const size_t slash = n.path.rfind('/');
            const int parent = byPath.at(slash == std::string::npos ? "" : n.path.substr(0, slash));
            byPath[n.path] = int(nodes.size());
            nodes.push_back({parent, n.local.t, n.humanBone});
        }
        local.assign(kCharacters, std::vector<xform>(nodes.size()));
        global = out = local;
        muscles.resize(kCharacters);
        for (int c = 0; c < kCharacters; ++c)
            for (int m = 0; m < kMuscleCount; ++m)
                muscles[size_t(c)].push_back(Muscle(c, m));
    }

    int NodeOf(int bone) const
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].bone == bone)
                return int(i);
        return -1;
    }

    static float4 Cross(const float4& a, const float4& b) { return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0); }
    static float Len(const float4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
    static float4 Arc(const float4& u, const float4& v)
    {
        const float4 c = Cross(u, v);
        return normalize(float4(c.x, c.y, c.z, u.x * v.x + u.y * v.y + u.z * v.z + Len(u) * Len(v)));
    }
    void Globals(std::vector<xform>& l, std::vector<xform>& g) const
    {
        g[0] = l[0];
        for (size_t i = 1; i < nodes.size(); ++i)
            g[i] = XformMul(g[size_t(nodes[i].parent)], l[i]);
    }

    void Frame()
    {
        static const int8_t table[kBoneCount][3] = {
            {-1, -1, -1},
            {23, 22, 21},
            {31, 30, 29},
            {25, -1, 24},
            {33, -1, 32},
            {-1, 27, 26},
            {-1, 35, 34},
            {2, 1, 0},
            {5, 4, 3},
            {8, 7, 6},
            {11, 10, 9},
            {14, 13, 12},
            {-1, 38, 37},
            {-1, 47, 46},
            {41, 40, 39},
            {50, 49, 48},
            {43, -1, 42},
            {52, -1, 51},
            {-1, 45, 44},
            {-1, 54, 53},
            {-1, -1, 28},
            {-1, -1, 36},
            {-1, 16, 15},
            {-1, 18, 17},
            {-1, 20, 19},
        };
        const int limbs[4][3] = {{NodeOf(kLeftUpperLeg), NodeOf(kLeftLowerLeg), NodeOf(kLeftFoot)},
                                 {NodeOf(kRightUpperLeg), NodeOf(kRightLowerLeg), NodeOf(kRightFoot)},
                                 {NodeOf(kLeftUpperArm), NodeOf(kLeftLowerArm), NodeOf(kLeftHand)},
                                 {NodeOf(kRightUpperArm), NodeOf(kRightLowerArm), NodeOf(kRightHand)}};
        const float4 goals[4] = {float4(-0.15f, 0.1f, 0.1f, 0), float4(0.15f, 0.1f, 0.1f, 0), float4(-0.5f, 1.2f, 0.2f, 0), float4(0.5f, 1.2f, 0.2f, 0)};
        for (int c = 0; c < kCharacters; ++c)
        {
            std::vector<xform>& l = local[size_t(c)];
            std::vector<xform>& g = global[size_t(c)];
            const std::vector<float>& m = muscles[size_t(c)];
            // Muscles to swing * twist rotations.
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                l[i] = xform{nodes[i].t, kQuatIdentity, kScaleOne};
                const int b = nodes[i].bone;
                if (b <= 0)
                    continue;
                float t[3];
                for (int k = 0; k < 3; ++k)
                    t[k] = table[b][k] < 0 ? 0.0f : std::tan(0.5f * m[size_t(table[b][k])]);
                l[i].q = normalize(float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
            }
            l[0].t = float4(0, 1, 0, 0);
            Globals(l, g);
            // Hips in the frame of the body's centre.
            float4 centre;
            for (size_t i = 1; i < nodes.size(); ++i)
                centre += g[i].t * (1.0f / float(nodes.size() - 1));
            const int hips = 1;
            l[hips].t = g[hips].t - centre;
            l[hips].q = g[hips].q;
            l[0].t = centre;
            Globals(l, g);
            // Two-bone solves toward the goals.
            for (int limb = 0; limb < 4; ++limb)
            {
                const int U = limbs[limb][0], M = limbs[limb][1], N = limbs[limb][2];
                const float4 P0 = g[size_t(U)].t, P1 = g[size_t(M)].t, P2 = g[size_t(N)].t, G = goals[limb];
                const float l1 = Len(P1 - P0), l2 = Len(P2 - P1), d = Len(P2 - P0), gd = Len(G - P0);
                auto angle = [&](float x) { return std::acos(std::fmax(-1.0f, std::fmin(1.0f, (l1 * l1 + l2 * l2 - x * x) / (2 * l1 * l2)))); };
                const float half = (angle(d) - angle(gd)) * 0.5f;
                const float4 n = Cross(P1 - P0, P2 - P1);
                const float nl = Len(n);
                const float4 r = nl > 0 ? float4(n.x / nl * std::sin(half), n.y / nl * std::sin(half), n.z / nl * std::sin(half), std::cos(half)) : kQuatIdentity;
                g[size_t(M)].q = normalize(quatMul(r, g[size_t(M)].q));
                l[size_t(M)].q = normalize(quatMul(quatConj(g[size_t(U)].q), g[size_t(M)].q));
                g[size_t(M)] = XformMul(g[size_t(U)], l[size_t(M)]);
                g[size_t(N)] = XformMul(g[size_t(M)], l[size_t(N)]);
                const xform& parent = g[size_t(nodes[size_t(U)].parent)];
                g[size_t(U)].q = normalize(quatMul(Arc(g[size_t(N)].t - P0, G - P0), g[size_t(U)].q));
                l[size_t(U)].q = normalize(quatMul(quatConj(parent.q), g[size_t(U)].q));
                Globals(l, g);
            }
            // Write-back: locals of the avatar skeleton from the globals.
            std::vector<xform>& o = out[size_t(c)];
            o[0] = XformIdentity();
            for (size_t i = 1; i < nodes.size(); ++i)
                o[i] = XformInvMul(g[size_t(nodes[i].parent)], g[i]);
        }
    }
};

void BM_HumanoidFrame_Vx(benchmark::State& state)
{
    EngineSide engine;
    for (auto _ : state)
    {
        engine.Frame();
        benchmark::DoNotOptimize(engine.characters[0].output->m_SkeletonPoseOutput->m_X[3]);
    }
    state.counters["us_per_character"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HumanoidFrame_Vx)->Unit(benchmark::kMicrosecond);

void BM_HumanoidFrame_Base(benchmark::State& state)
{
    Plain plain;
    for (auto _ : state)
    {
        plain.Frame();
        benchmark::DoNotOptimize(plain.out[0][3]);
    }
    state.counters["us_per_character"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HumanoidFrame_Base)->Unit(benchmark::kMicrosecond);
} // namespace

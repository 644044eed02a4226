// One frame of 100 humanoid characters: retargeting a muscle pose onto the skeleton, IK on the
// four limb goals and the write-back into the avatar skeleton, against two plain loops over plain
// arrays: _Base, the retargeting and two-bone maths in their barest form, and _BaseSame, every step
// the engine side takes (the pair that compares like with like).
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

// The second baseline does every step the engine side must: each joint's frames, limits and
// signs, the body frame from the mass points, the foot goals' offset, stretch, the limb's muscle
// reset and blends, twist distribution, and the write-back with its matrices, over plain arrays
// built once from the same avatar, with library trigonometry. The first one above leaves all of
// those out.
struct PlainSame
{
    struct Joint
    {
        int parent = -1;
        xform pose;
        bool axes = false;
        Axes a;
    };
    std::vector<Joint> body;
    int node[kBoneCount];
    float mass[kBoneCount];
    float scale = 1, armStretch = 0, legStretch = 0;
    float4 rootQ;
    float twist[8];
    std::vector<int> avatarParent, toHuman;
    std::vector<xform> avatarPose;
    std::vector<std::vector<float>> muscles;
    std::vector<std::vector<xform>> out;
    std::vector<xform> l, g, scratch, avatarGlobal;
    std::vector<std::vector<affineX>> matrices;
    std::vector<float4> rootT;

    explicit PlainSame(const AvatarConstant& c)
    {
        const Human& h = *c.m_Human;
        const Skeleton& s = *h.m_Skeleton;
        for (uint32_t i = 0; i < s.m_Count; ++i)
        {
            Joint j;
            j.parent = s.m_Node[i].m_ParentId;
            j.pose = h.m_SkeletonPose->m_X[i];
            const int32_t k = s.m_Node[i].m_AxesId;
            j.axes = k >= 0;
            if (j.axes)
                j.a = s.m_AxesArray[uint32_t(k)];
            body.push_back(j);
        }
        for (int b = 0; b < kBoneCount; ++b)
        {
            node[b] = h.m_HumanBoneIndex[b];
            mass[b] = h.m_HumanBoneMass[b];
        }
        scale = h.m_Scale;
        rootQ = h.m_RootX.q;
        armStretch = h.m_ArmStretch;
        legStretch = h.m_LegStretch;
        const float factors[8] = {h.m_ForeArmTwist, h.m_ArmTwist, h.m_ForeArmTwist, h.m_ArmTwist, h.m_LegTwist, h.m_UpperLegTwist, h.m_LegTwist, h.m_UpperLegTwist};
        std::copy(factors, factors + 8, twist);
        const Skeleton& a = *c.m_AvatarSkeleton;
        for (uint32_t i = 0; i < a.m_Count; ++i)
        {
            avatarParent.push_back(a.m_Node[i].m_ParentId);
            avatarPose.push_back(c.m_AvatarSkeletonPose->m_X[i]);
            toHuman.push_back(i < c.m_HumanSkeletonReverseIndexCount ? c.m_HumanSkeletonReverseIndexArray[i] : -1);
        }
        l.resize(body.size());
        g = scratch = l;
        avatarGlobal.resize(avatarPose.size());
        out.assign(kCharacters, avatarPose);
        matrices.assign(kCharacters, std::vector<affineX>(avatarPose.size()));
        muscles.resize(kCharacters);
        for (int ch = 0; ch < kCharacters; ++ch)
        {
            for (int m = 0; m < kMuscleCount; ++m)
                muscles[size_t(ch)].push_back(Muscle(ch, m));
            rootT.push_back(float4(0, 1, 0, 0));
        }
    }

    static float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static float4 P3(const float4& a) { return float4(a.x, a.y, a.z, 0); }
    static float4 Nlerp(const float4& a, const float4& b, float t) { return normalize(a + ((dot(a, b) < 0 ? -b : b) - a) * t); }
    static float Clamp(float v, float lo, float hi) { return std::fmin(hi, std::fmax(lo, v)); }

    static float ToAngle(float m, float lo, float hi)
    {
        const float limit = m < 0 ? lo : hi;
        return limit == 0 ? 0.0f : (m < 0 ? (lo < 0 ? -lo * m : m) : (hi > 0 ? m * hi : m));
    }
    static float ToMuscle(float e, float lo, float hi)
    {
        const float limit = e < 0 ? lo : hi;
        return limit == 0 ? 0.0f : (e < 0 ? (lo < 0 ? -e / lo : e) : (hi > 0 ? e / hi : e));
    }
    float4 ToRotation(int n, const float4& m) const
    {
        const Joint& j = body[size_t(n)];
        if (!j.axes)
            return normalize(float4(m.x, m.y, m.z, 1));
        float t[3];
        for (int k = 0; k < 3; ++k)
        {
            float a = ToAngle(m[k], j.a.m_Limit_Min[k], j.a.m_Limit_Max[k]);
            if (std::fabs(a) >= 3.14159274f)
                a = std::copysign(std::fmod(std::fabs(a) + 3.14159274f, 6.28318548f) - 3.14159274f, a);
            t[k] = std::tan(Clamp(a * 0.5f, -1.57079542f, 1.57079542f));
            t[k] = std::signbit(j.a.m_Sgn[k]) ? -t[k] : t[k];
        }
        const float4 q = j.a.m_Type == 1   ? normalize(float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1))
                         : j.a.m_Type == 2 ? normalize(float4(t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1))
                                           : normalize(float4(t[0], t[1], t[2], 1));
        return normalize(quatMul(quatMul(j.a.m_PreQ, q), quatConj(j.a.m_PostQ)));
    }
    float4 ToMuscles(int n, const float4& q) const
    {
        const Joint& j = body[size_t(n)];
        const float4 r = normalize(quatMul(quatConj(j.a.m_PreQ), quatMul(q, j.a.m_PostQ)));
        const float4 t = r * (1.0f / (std::fabs(r.w) < 0.000001f ? 0.000001f : r.w));
        const float Q = 1 + t.x * t.x;
        const float4 v = j.a.m_Type == 1 ? float4(t.x, (t.y - t.z * t.x) / Q, (t.z + t.y * t.x) / Q, 0) : float4(t.x, (t.y + t.z * t.x) / Q, (t.z - t.y * t.x) / Q, 0);
        float4 m;
        for (int k = 0; k < 3; ++k)
            m[k] = ToMuscle(2 * std::atan(std::signbit(j.a.m_Sgn[k]) ? -v[k] : v[k]), j.a.m_Limit_Min[k], j.a.m_Limit_Max[k]);
        return m;
    }
    void Align(int n, const float4& reference, float4& q) const
    {
        const float4 post = body[size_t(n)].a.m_PostQ;
        auto axis = [](const float4& r) { return float4(2 * (r.x * r.x + r.w * r.w - 0.5f), 2 * (r.x * r.y + r.z * r.w), 2 * (r.x * r.z - r.y * r.w), 0); };
        q = quatMul(Plain::Arc(axis(normalize(quatMul(q, post))), axis(normalize(quatMul(reference, post)))), q);
    }
    // Globals from `n` up to `stop` (or the root), parents first.
    void Chain(int n, int stop, bool rotationOnly)
    {
        int path[32], count = 0;
        for (int i = n;; i = body[size_t(i)].parent)
        {
            path[count++] = i;
            if (i == stop || body[size_t(i)].parent == -1)
                break;
        }
        while (count > 0)
        {
            const int i = path[--count], p = body[size_t(i)].parent;
            std::vector<xform>& G = rotationOnly ? scratch : g;
            if (rotationOnly)
                G[size_t(i)].q = p == -1 ? l[size_t(i)].q : normalize(quatMul(G[size_t(p)].q, l[size_t(i)].q));
            else
                G[size_t(i)] = p == -1 ? l[size_t(i)] : XformMul(G[size_t(p)], l[size_t(i)]);
        }
    }
    void Local(int n) { l[size_t(n)] = XformInvMul(g[size_t(body[size_t(n)].parent)], g[size_t(n)]); }
    void Globals()
    {
        g[0] = l[0];
        for (size_t i = 1; i < body.size(); ++i)
            g[i] = XformMul(g[size_t(body[i].parent)], l[i]);
    }
    float4 Pos(int bone) const { return P3(g[size_t(node[bone])].t); }
    bool Has(int bone) const { return node[bone] >= 0; }

    float4 MassPoint(int b) const
    {
        auto mid = [&](int x, int y) { return (Pos(x) + Pos(y)) * 0.5f; };
        const bool neckAndShoulders = Has(kNeck) && Has(kLeftShoulder) && Has(kRightShoulder);
        switch (b)
        {
            case kHips: return (Pos(kLeftUpperLeg) + Pos(kRightUpperLeg) + Pos(kSpine)) * 0.333333343f;
            case kLeftUpperLeg:
            case kRightUpperLeg:
            case kLeftLowerLeg:
            case kRightLowerLeg:
            case kLeftShoulder:
            case kRightShoulder:
            case kLeftUpperArm:
            case kRightUpperArm:
            case kLeftLowerArm:
            case kRightLowerArm:
            case kNeck:
            {
                static const int child[kBoneCount] = {0, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, 0, 0, 0, 0, 0, kHead, 0, kLeftUpperArm, kRightUpperArm,
                                                      kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand, 0, 0, 0, 0, 0, 0, 0};
                return mid(b, child[b]);
            }
            case kSpine: return Has(kChest) ? mid(kSpine, kChest) : Pos(kSpine) * 0.1f + (Pos(kLeftUpperArm) + Pos(kRightUpperArm)) * 0.45f;
            case kChest:
                if (Has(kUpperChest))
                    return mid(kChest, kUpperChest);
                [[fallthrough]];
            case kUpperChest:
                return neckAndShoulders ? (Pos(b) + Pos(kNeck) + Pos(kLeftShoulder) + Pos(kRightShoulder)) * 0.25f : (Pos(b) + Pos(kLeftUpperArm) + Pos(kRightUpperArm)) * 0.333333343f;
            default: return Pos(b);
        }
    }

    void Retarget(int c)
    {
        static const int8_t table[kBoneCount][3] = {{-1, -1, -1}, {23, 22, 21}, {31, 30, 29}, {25, -1, 24}, {33, -1, 32}, {-1, 27, 26}, {-1, 35, 34}, {2, 1, 0}, {5, 4, 3}, {8, 7, 6}, {11, 10, 9}, {14, 13, 12}, {-1, 38, 37}, {-1, 47, 46}, {41, 40, 39}, {50, 49, 48}, {43, -1, 42}, {52, -1, 51}, {-1, 45, 44}, {-1, 54, 53}, {-1, -1, 28}, {-1, -1, 36}, {-1, 16, 15}, {-1, 18, 17}, {-1, 20, 19}};
        float m[kMuscleCount];
        std::copy(muscles[size_t(c)].begin(), muscles[size_t(c)].end(), m);
        for (size_t i = 0; i < body.size(); ++i)
            l[i] = body[i].pose;
        // Missing optional bones hand their muscles on.
        auto fold = [&](std::initializer_list<int> to, std::initializer_list<int> from, float f) {
            const int* s = from.begin();
            for (int t : to)
                m[t] += f * m[*s++];
            for (int x : from)
                m[x] = 0;
        };
        if (!Has(kNeck))
            fold({12, 13, 14}, {9, 10, 11}, 1);
        if (!Has(kUpperChest))
            fold({3, 4, 5}, {6, 7, 8}, 0.5f);
        if (!Has(kChest))
            fold({0, 1, 2}, {3, 4, 5}, 1);
        for (int b = 1; b < kBoneCount; ++b)
            if (Has(b))
            {
                float4 v;
                for (int k = 0; k < 3; ++k)
                    v[k] = table[b][k] < 0 ? 0.0f : m[table[b][k]];
                l[size_t(node[b])].q = ToRotation(node[b], v);
            }
        Globals();
        // The hips in the body frame: centre of mass and the frame of the shoulders and hips.
        float4 sum;
        float total = 0;
        for (int b = 0; b < kBoneCount; ++b)
            if (Has(b))
            {
                sum += MassPoint(b) * mass[b];
                total += mass[b];
            }
        const float4 centre = sum * (1.0f / total);
        const float4 up = P3((Pos(kLeftUpperArm) + Pos(kRightUpperArm)) * 0.5f - (Pos(kLeftUpperLeg) + Pos(kRightUpperLeg)) * 0.5f);
        const float4 U = up * (1.0f / Plain::Len(up));
        const float4 r = (Pos(kRightUpperLeg) - Pos(kLeftUpperLeg)) + (Pos(kRightUpperArm) - Pos(kLeftUpperArm));
        const float4 R = r * (1.0f / Plain::Len(r));
        const float4 F = Plain::Cross(R, U), S = Plain::Cross(U, F);
        float4 q;
        if (S.x < 0)
            q = U.y > F.z ? float4(U.x + S.y, 1 - S.x + U.y - F.z, F.y + U.z, F.x - S.z) : float4(S.z + F.x, F.y + U.z, 1 - S.x - U.y + F.z, S.y - U.x);
        else
            q = U.y < -F.z ? float4(1 + S.x - U.y - F.z, U.x + S.y, S.z + F.x, U.z - F.y) : float4(U.z - F.y, F.x - S.z, S.y - U.x, 1 + S.x + U.y + F.z);
        const float4 bodyQ = normalize(quatMul(normalize(q), quatConj(rootQ)));
        const int hips = node[kHips];
        const float4 inverse = quatConj(bodyQ);
        l[size_t(hips)] = xform{quatMulVec(inverse, g[size_t(hips)].t - centre), quatMul(inverse, g[size_t(hips)].q), g[size_t(hips)].s};
        l[0] = xform{rootT[size_t(c)] * scale, kQuatIdentity, kScaleOne};
    }

    void Limb(int U, int M, int N, const float4& G, float w, float stretch)
    {
        Chain(N, node[kHips], false);
        const float4 E = P3(g[size_t(N)].t);
        const float4 target = E + (G - E) * w;
        // Soft stretch near full reach.
        const float limb = Plain::Len(P3(g[size_t(M)].t - g[size_t(U)].t)) + Plain::Len(P3(g[size_t(N)].t - g[size_t(M)].t));
        const float amount = w * stretch;
        const float ratio = Plain::Len(target - P3(g[size_t(U)].t)) / limb;
        if (ratio > 1 - amount)
        {
            const float t = amount > 0 ? Clamp((ratio - (1 - amount)) / (2 * amount), 0, 1) : 1.0f;
            for (int n : {M, N})
                l[size_t(n)].t = float4(l[size_t(n)].t.x * (1 + amount * t * t), l[size_t(n)].t.y * (1 + amount * t * t), l[size_t(n)].t.z * (1 + amount * t * t), l[size_t(n)].t.w);
        }
        Chain(N, U, false);
        const float l1 = Plain::Len(P3(g[size_t(M)].t - g[size_t(U)].t)), l2 = Plain::Len(P3(g[size_t(N)].t - g[size_t(M)].t));
        const float4 a0 = l[size_t(U)].q, m0 = l[size_t(M)].q;
        const float4 mm = ToMuscles(M, l[size_t(M)].q);
        l[size_t(M)].q = ToRotation(M, float4(mm.x, 0, 0.9f * mm.z, 0));
        Chain(N, M, false);
        const float4 P0 = P3(g[size_t(U)].t), P1 = P3(g[size_t(M)].t), P2 = P3(g[size_t(N)].t);
        auto angle = [&](float x) { return std::acos(Clamp((l1 * l1 + l2 * l2 - x * x) / (l1 * l2) / 2, -1, 1)); };
        const float half = (angle(Plain::Len(P2 - P0)) - angle(Plain::Len(G - P0))) * 0.5f;
        const float4 n = Plain::Cross(P1 - P0, P2 - P1);
        const float4 axis = n * (Plain::Len(n) > 0 ? 1.0f / Plain::Len(n) : 0.0f);
        g[size_t(M)].q = normalize(quatMul(float4(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half), std::cos(half)), g[size_t(M)].q));
        Local(M);
        l[size_t(M)].q = Nlerp(m0, l[size_t(M)].q, w);
        Chain(N, M, false);
        g[size_t(U)].q = normalize(quatMul(Plain::Arc(P3(g[size_t(N)].t) - P0, G - P0), g[size_t(U)].q));
        Local(U);
        l[size_t(U)].q = Nlerp(l[size_t(U)].q, a0, std::pow(1 - w, 4.0f));
    }

    void Frame()
    {
        static const int limbs[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot}, {kRightUpperLeg, kRightLowerLeg, kRightFoot}, {kLeftUpperArm, kLeftLowerArm, kLeftHand}, {kRightUpperArm, kRightLowerArm, kRightHand}};
        static const int twists[8][2] = {{kLeftLowerArm, kLeftHand}, {kLeftUpperArm, kLeftLowerArm}, {kRightLowerArm, kRightHand}, {kRightUpperArm, kRightLowerArm}, {kLeftLowerLeg, kLeftFoot}, {kLeftUpperLeg, kLeftLowerLeg}, {kRightLowerLeg, kRightFoot}, {kRightUpperLeg, kRightLowerLeg}};
        const float4 goals[4] = {float4(-0.15f, 0.1f, 0.1f, 0), float4(0.15f, 0.1f, 0.1f, 0), float4(-0.5f, 1.2f, 0.2f, 0), float4(0.5f, 1.2f, 0.2f, 0)};
        for (int c = 0; c < kCharacters; ++c)
        {
            Retarget(c);
            // The pose's own goals, the feet moved back by the foot length, as retargeting leaves them.
            xform poseGoals[4];
            for (int i = 0; i < 4; ++i)
            {
                poseGoals[i] = xform{float4() * scale, kQuatIdentity, kScaleOne};
                if (i < 2)
                    poseGoals[i].t += P3(quatMulVec(poseGoals[i].q, float4(-body[size_t(node[limbs[i][2]])].a.m_Length * poseGoals[i].s.x, 0, 0, 0)));
            }
            benchmark::DoNotOptimize(poseGoals);
            const xform root = l[0];
            Globals();
            for (int i = 0; i < 4; ++i)
                Limb(node[limbs[i][0]], node[limbs[i][1]], node[limbs[i][2]], goals[i], 1.0f, i < 2 ? legStretch : armStretch);
            // Twist spread down each limb, then the avatar skeleton from the human globals.
            for (int i = 0; i < 8; ++i)
            {
                const int A = node[twists[i][0]], B = node[twists[i][1]];
                scratch[size_t(body[size_t(A)].parent)].q = kQuatIdentity;
                Chain(B, A, true);
                const float4 a0 = l[size_t(A)].q, g0 = scratch[size_t(B)].q;
                float4 m = ToMuscles(A, l[size_t(A)].q);
                m.x *= twist[i];
                l[size_t(A)].q = ToRotation(A, m);
                Align(A, a0, l[size_t(A)].q);
                Chain(B, A, true);
                l[size_t(B)].q = normalize(quatMul(quatConj(scratch[size_t(body[size_t(B)].parent)].q), g0));
            }
            l[0] = root;
            Globals();
            std::vector<xform>& o = out[size_t(c)];
            std::copy(avatarPose.begin(), avatarPose.end(), o.begin());
            for (size_t i = 0; i < o.size(); ++i)
            {
                const int p = avatarParent[i], h = toHuman[i];
                if (p == -1)
                    avatarGlobal[i] = o[i];
                else if (h > 0)
                {
                    avatarGlobal[i] = g[size_t(h)];
                    o[i] = XformInvMul(avatarGlobal[size_t(p)], avatarGlobal[i]);
                }
                else
                    avatarGlobal[i] = XformMul(avatarGlobal[size_t(p)], o[i]);
            }
            for (size_t i = 0; i < o.size(); ++i)
            {
                avatarGlobal[i] = avatarParent[i] == -1 ? XformIdentity() : XformMul(avatarGlobal[size_t(avatarParent[i])], o[i]);
                matrices[size_t(c)][i] = XformToAffine(avatarGlobal[i]);
            }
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

// Every step of the engine side in plain loops; the setup checks that both give the same skeleton.
void BM_HumanoidFrame_BaseSame(benchmark::State& state)
{
    EngineSide engine;
    PlainSame plain(*engine.constant);
    engine.Frame();
    plain.Frame();
    float worst = 0;
    for (int c = 0; c < kCharacters; ++c)
        for (size_t i = 0; i < plain.out[size_t(c)].size(); ++i)
        {
            const xform& a = plain.out[size_t(c)][i];
            const xform& b = engine.characters[size_t(c)].output->m_SkeletonPoseOutput->m_X[uint32_t(i)];
            worst = std::fmax(worst, std::fmax(Plain::Len(a.t - b.t), std::fabs(std::fabs(dot(a.q, b.q)) - 1)));
        }
    if (!(worst < 1e-3f))
        state.SkipWithError("the plain loop's skeleton differs from the engine's");
    for (auto _ : state)
    {
        plain.Frame();
        benchmark::DoNotOptimize(plain.out[0][3]);
    }
    state.counters["us_per_character"] = benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["difference"] = worst;
}
BENCHMARK(BM_HumanoidFrame_BaseSame)->Unit(benchmark::kMicrosecond);
} // namespace

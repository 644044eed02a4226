#include "Runtime/Animation/Evaluation/BlendTreeEvaluation.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"

namespace
{
constexpr float kTreePi = 3.14159265358979323846f;

bool TreeFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    int32_t index = FindValueIndex(input.m_ValuesConstant, id);
    if (index < 0 || input.m_Values == nullptr)
        return false;
    value = input.m_Values->m_FloatValues[input.m_ValuesConstant->m_ValueArray[index].m_Index];
    return true;
}

bool AtTreeOrigin(const Vector2f& p) { return p.x == 0.0f && p.y == 0.0f; }
float TreeLength(const Vector2f& p) { return std::sqrt(Dot(p, p)); }
} // namespace

float BlendTreeClipLength(const AnimationSetClip* clips, uint32_t clipCount, uint32_t clipID)
{
    if (clips == nullptr || clipID >= clipCount || clips[clipID].m_Clip == nullptr)
        return 0.0f;
    const ClipMuscleConstant* constant = static_cast<const AnimationClip*>(clips[clipID].m_Clip)->GetValidMuscleClip();
    return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

float Blend1dChildWeight(const float* t, uint32_t count, uint32_t child, float x)
{
    if (x >= t[child])
    {
        if (child + 1 >= count)
            return 1.0f;
        if (t[child + 1] < x)
            return 0.0f;
        return t[child] == t[child + 1] ? 1.0f : (x - t[child + 1]) / (t[child] - t[child + 1]);
    }
    if (child == 0)
        return 1.0f;
    if (t[child - 1] > x)
        return 0.0f;
    return t[child] == t[child - 1] ? 1.0f : (x - t[child - 1]) / (t[child] - t[child - 1]);
}

void Blend1dWeights(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const float* t = data.m_ChildThresholdArray.Get();
    x = std::min(std::max(x, t[0]), t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = Blend1dChildWeight(t, n, i, x);
}

void SimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    std::fill(weights, weights + n, 0.0f);
    if (n <= 1)
    {
        if (n == 1)
            weights[0] = 1.0f;
        return;
    }
    const Vector2f* p = data.m_ChildPositionArray.Get();
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (AtTreeOrigin(p[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        std::fill(weights, weights + n, 1.0f / float(n));
        return;
    }
    const Vector2f input(x, y);
    int32_t centre = -1, left = -1, right = -1;
    float leftDot = -100000.0f, rightDot = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (AtTreeOrigin(p[i]))
        {
            if (centre >= 0)
            {
                std::fill(weights, weights + n, 0.0f);
                return;
            }
            centre = int32_t(i);
            continue;
        }
        const float length = TreeLength(p[i]);
        const Vector2f u(p[i].x / length, p[i].y / length);
        const float dot = Dot(u, input);
        const float side = u.x * y - u.y * x;
        if (side > 0.0f)
        {
            if (dot > leftDot)
                leftDot = dot, left = int32_t(i);
        }
        else if (dot > rightDot)
            rightDot = dot, right = int32_t(i);
    }
    float centreWeight = 1.0f;
    if (left >= 0 && right >= 0)
    {
        const Vector2f& l = p[left];
        const Vector2f& r = p[right];
        const float det = l.x * r.y - l.y * r.x;
        // Children in opposite directions span no area: the centre takes it all.
        if (det != 0.0f)
        {
            float wl = (r.y * x - r.x * y) / det;
            float wr = (l.x * y - l.y * x) / det;
            centreWeight = 1.0f - wl - wr;
            if (centreWeight < 0.0f)
            {
                centreWeight = 0.0f;
                const float sum = wl + wr;
                wl /= sum;
                wr /= sum;
            }
            else if (centreWeight > 1.0f)
            {
                centreWeight = 1.0f;
                wl = wr = 0.0f;
            }
            weights[left] = wl;
            weights[right] = wr;
        }
    }
    if (centre >= 0)
        weights[centre] = centreWeight;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += centreWeight / float(n);
}

float DirectionalPairWeight(const Blend2dDataConstant& data, const Vector2f* workPoints, uint32_t i, uint32_t j, const Vector2f& input)
{
    const uint32_t pair = i + j * data.m_ChildCount;
    const Vector2f& v = data.m_ChildPairVectorArray[pair];
    const float m = data.m_ChildPairAvgMagInvArray[pair];
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float angleI = workPoints[i].x;
    const float r = workPoints[i].y;
    float u = v.x;
    float e = angleI;
    if (AtTreeOrigin(p[i]))
        u = workPoints[j].x;
    else if (AtTreeOrigin(p[j]))
        u = angleI;
    else if (v.x == 0.0f || AtTreeOrigin(input))
        e = u;
    const float denominator = u * u + v.y * v.y;
    // Two children at one place bound no band: the pair restricts nothing.
    if (denominator == 0.0f)
        return 1.0f;
    return 1.0f - (u * e + v.y * r * m) / denominator;
}

void FreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, Vector2f* workPoints, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const Vector2f input(x, y);
    const float g = TreeLength(input);
    for (uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        if (!AtTreeOrigin(p[i]) && !AtTreeOrigin(input))
        {
            const float c = std::min(std::max(Dot(p[i], input) / (g * TreeLength(p[i])), -1.0f), 1.0f);
            angle = std::acos(c);
            if (p[i].x * y - p[i].y * x < 0.0f)
                angle = -angle;
        }
        workPoints[i] = Vector2f(angle, g - data.m_ChildMagnitudeArray[i]);
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f - std::fabs(workPoints[i].x) / kTreePi;
        const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
        for (uint32_t k = 0; k < neighbours.m_Count; ++k)
        {
            const float pw = DirectionalPairWeight(data, workPoints, i, neighbours.m_NeighborArray[k], input);
            if (pw <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, pw);
        }
        weights[i] = w;
        sum += w;
    }
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] * (1.0f / sum) : 1.0f / float(n);
}

void FreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, Vector2f* workPoints, float x, float y)
{
    const uint32_t n = data.m_ChildCount;
    if (n == 0)
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        workPoints[i] = Vector2f(x - p[i].x, y - p[i].y);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float w = 1.0f;
        for (uint32_t j = 0; j < n; ++j)
        {
            if (j == i)
                continue;
            const uint32_t pair = i + j * n;
            const float pw = 1.0f - Dot(workPoints[i], data.m_ChildPairVectorArray[pair]) * data.m_ChildPairAvgMagInvArray[pair];
            if (pw < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, pw);
        }
        weights[i] = w;
        sum += w;
    }
    // No child within reach: spread evenly, as the directional blend does.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] * (1.0f / sum) : 1.0f / float(n);
}

void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    switch (node.m_BlendType)
    {
        case kSimple1D:
            Blend1dWeights(*node.m_Blend1dData, childWeights, x);
            break;
        case kSimpleDirectional2D:
            SimpleDirectional2dWeights(*node.m_Blend2dData, childWeights, x, y);
            break;
        case kFreeformDirectional2D:
            FreeformDirectional2dWeights(*node.m_Blend2dData, childWeights, workspace.m_WorkPoints, x, y);
            break;
        case kFreeformCartesian2D:
            FreeformCartesian2dWeights(*node.m_Blend2dData, childWeights, workspace.m_WorkPoints, x, y);
            break;
        default:
            break;
    }
}

namespace
{
void SetLeaf(BlendTreeNodeOutput& leaf, const BlendTreeNodeConstant& node, float weight, uint32_t order)
{
    leaf.m_BlendValue = weight;
    leaf.m_ID = node.m_ClipID;
    leaf.m_Reverse = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
    leaf.m_CycleOffset = node.m_CycleOffset;
    leaf.m_Mirror = node.m_Mirror;
    leaf.m_LeafOrder = order;
}
} // namespace

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSetClip* clips, uint32_t clipCount)
{
    for (uint32_t i = 0; i < output.m_MaxBlendedClip; ++i)
        output.m_OutputBlendArray[i].m_ID = kNoClip;
    output.m_Duration = 0.0f;
    if (tree.m_NodeCount == 0)
    {
        output.m_Duration = 1.0f;
        return;
    }
    std::fill(workspace.m_NodeWeights, workspace.m_NodeWeights + tree.m_NodeCount, 0.0f);
    workspace.m_NodeWeights[0] = 1.0f;
    // A state of one clip, the common case: its leaf alone at full weight.
    if (tree.m_NodeCount == 1 && output.m_MaxBlendedClip > 0 && tree.m_NodeArray[0]->m_ClipID != kNoClip)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[0];
        SetLeaf(output.m_OutputBlendArray[0], node, 1.0f, 0);
        output.m_Duration = std::fabs(BlendTreeClipLength(clips, clipCount, node.m_ClipID) * node.m_Duration);
        return;
    }
    float* childWeights = workspace.m_ChildWeights;
    uint32_t leafOrder = 0;
    uint32_t leafCount = 0;
    float weightSum = 0.0f;
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        const float weight = workspace.m_NodeWeights[n];
        if (node.m_ClipID != kNoClip)
        {
            if (weight > 0.0f && leafCount < output.m_MaxBlendedClip)
            {
                SetLeaf(output.m_OutputBlendArray[leafCount++], node, weight, leafOrder);
                output.m_Duration += std::fabs(BlendTreeClipLength(clips, clipCount, node.m_ClipID) * node.m_Duration) * weight;
                weightSum += weight;
            }
            ++leafOrder;
            continue;
        }
        const uint32_t children = node.m_ChildCount;
        if (children == 0)
            continue;
        // A node whose parameter is missing gives its children nothing.
        std::fill(childWeights, childWeights + children, 0.0f);
        float x = 0.0f, y = 0.0f;
        switch (node.m_BlendType)
        {
            case kSimple1D:
                if (TreeFloatParameter(input, node.m_BlendEventID, x))
                    Blend1dWeights(*node.m_Blend1dData, childWeights, x);
                break;
            case kSimpleDirectional2D:
            case kFreeformDirectional2D:
            case kFreeformCartesian2D:
                if (TreeFloatParameter(input, node.m_BlendEventID, x) && TreeFloatParameter(input, node.m_BlendEventYID, y))
                    ComputeBlendChildWeights(node, workspace, childWeights, x, y);
                break;
            case kDirect:
            {
                const BlendDirectDataConstant& data = *node.m_BlendDirectData;
                float total = 0.0f;
                for (uint32_t k = 0; k < children; ++k)
                {
                    float value = 0.0f;
                    const uint32_t id = k < data.m_ChildCount ? data.m_ChildBlendEventIDArray[k] : kNoClip;
                    if (id != kNoClip && !TreeFloatParameter(input, id, value))
                        value = 0.0f;
                    if (!std::isfinite(value))
                        value = 0.0f;
                    childWeights[k] = std::max(value, 0.0f);
                    total += value;
                }
                if (data.m_NormalizedBlendValues && total > 1.0f)
                    for (uint32_t k = 0; k < children; ++k)
                        childWeights[k] /= total;
                break;
            }
            default:
                break;
        }
        for (uint32_t k = 0; k < children; ++k)
        {
            const float w = std::isfinite(childWeights[k]) ? childWeights[k] : 0.0f;
            const uint32_t child = node.m_ChildIndices[k];
            if (child < tree.m_NodeCount)
                workspace.m_NodeWeights[child] = w * weight;
        }
    }
    if (weightSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (weightSum < 1.0f)
        output.m_Duration /= weightSum;
}

#pragma once
// A state's blend tree and the current parameters turned into weighted leaves (clips) and a
// weighted duration: node weights flow from the root through 1D, 2D and direct nodes.
#include <cstdint>
#include "Runtime/Animation/Evaluation/AnimationMemory.h"

// Leaves are counted by GetBlendTreeLeafCount (AnimationMemory.h).
// Length of a leaf's clip in the clip list: its muscle constant's stop - start, 0 without one.
float BlendTreeClipLength(const AnimationSetClip* clips, uint32_t clipCount, uint32_t clipID);

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimationSetClip* clips, uint32_t clipCount);
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);
void Blend1dWeights(const Blend1dDataConstant& data, float* weights, float x);
float Blend1dChildWeight(const float* thresholds, uint32_t count, uint32_t child, float x);
void SimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y);
void FreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, Vector2f* workPoints, float x, float y);
float DirectionalPairWeight(const Blend2dDataConstant& data, const Vector2f* workPoints, uint32_t i, uint32_t j, const Vector2f& input);
void FreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, Vector2f* workPoints, float x, float y);

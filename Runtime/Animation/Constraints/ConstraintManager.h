#pragma once
// Once a frame, before late rendering work, solves every enabled constraint on the job system:
// ordered so a constraint runs after those it depends on, in groups of equal order key.
#include "Runtime/Animation/Constraints/ConstraintJobData.h"
#include "Runtime/BaseClasses/Behaviour.h"

class IConstraint;

class ConstraintManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Created on first use; the animation module's start-up installs its update and its clean-up
// destroys it.
ConstraintManager& GetConstraintManager();
void InitializeConstraintManager();
void CleanupConstraintManager();

// One gathered constraint and its order key.
struct ConstraintOrderEntry
{
    int32_t key;
    IConstraint* constraint;
    Behaviour* behaviour;
};
// The groups of one frame, from the largest key to the smallest, each in gathered order.
dynamic_array<dynamic_array<ConstraintOrderEntry>> OrderConstraints(dynamic_array<ConstraintOrderEntry>& entries);
// The record of one constraint, as the solve job reads it.
void BuildConstraintJobData(const IConstraint& constraint, Behaviour& behaviour, ConstraintJobData& out);

#pragma once
// What the constraint manager reads of a constraint component. No constraint component class
// is registered in this engine; a behaviour that offers this interface is gathered by the manager.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Transform;

struct ConstraintSource
{
    PPtr<Transform> sourceTransform;
    float weight = 1.0f;
};

// Which of the six component classes a constraint is; each has its own record builder.
enum class ConstraintComponentKind : int32_t
{
    Position,
    Rotation,
    Scale,
    Aim,
    Parent,
    LookAt,
};

// The per-kind fields, Euler angles in degrees; each kind reads the ones its builder names.
struct ConstraintComponentFields
{
    Vector3f atRest{0, 0, 0};
    Vector3f offset{0, 0, 0};
    int32_t affectedAxes = 7;
    // Parent constraints
    Vector3f translationAtRest{0, 0, 0};
    Vector3f rotationAtRest{0, 0, 0};
    dynamic_array<Vector3f> translationOffsets{kMemDynamicArray}; // one per source
    dynamic_array<Vector3f> rotationOffsets{kMemDynamicArray};
    // Aim and look-at constraints
    Vector3f aimVector{0, 0, 1};
    Vector3f upVector{0, 1, 0};
    Vector3f worldUpVector{0, 1, 0};
    PPtr<Transform> worldUpObject;
    int32_t worldUpType = 0;
    bool useUpObject = false;
};

class IConstraint
{
public:
    virtual ConstraintComponentKind GetConstraintComponentKind() const = 0;
    virtual float GetWeight() const = 0;
    virtual bool IsConstraintActive() const = 0;
    virtual bool AppliesOffsets() const = 0;
    virtual const dynamic_array<ConstraintSource>& GetSources() const = 0;
    // 0 normal; 2 weight taken as 1; 3 offsets in force regardless; non-zero frees all axes.
    virtual int32_t GetEvaluationMode() const = 0;
    virtual const ConstraintComponentFields& GetFields() const = 0;

protected:
    ~IConstraint() = default;
};

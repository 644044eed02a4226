#pragma once
// The entry of 2D physics: owns the physics scenes (one solver world each) and pushes the
// settings' gravity into them. One instance, made by the module's start-up.
#include <cstdint>
#include <map>
#include "Runtime/Math/Vector2.h"
#include "Modules/Physics2D/Manager/PhysicsScene2D.h"

class PhysicsManager2D
{
public:
    PhysicsManager2D() = default;
    ~PhysicsManager2D();
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // Run when the settings class starts and stops.
    void Initialize();
    void Cleanup();

    int32_t CreatePhysicsScene();
    // A handle naming no scene does nothing.
    void DestroyPhysicsScene(int32_t handle);
    PhysicsScene2D* FindPhysicsScene(int32_t handle) const;
    int32_t GetDefaultPhysicsScene() const { return m_DefaultHandle; }
    bool IsDefaultPhysicsScene(int32_t handle) const { return handle == m_DefaultHandle; }

    // Sets every world's gravity; a non-zero gravity also wakes the dynamic bodies it moves.
    void ApplyGravityToWorlds(const Vector2f& gravity);
    // Replaces the worlds of empty scenes, dropping the memory they had grown.
    void ResetEmptyWorlds();

    template <class Visit>
    void ForEachScene(Visit visit) const
    {
        for (const auto& entry : m_Scenes)
            visit(*entry.second);
    }

private:
    void CreateWorld(PhysicsScene2D& scene);
    void DestroyWorld(PhysicsScene2D& scene);

    std::map<int32_t, PhysicsScene2D*> m_Scenes;
    int32_t m_DefaultHandle = -1;
    int32_t m_NextHandle = 0;
    bool m_Initialized = false;
};

// True when the scene holds nothing to simulate: no world, or only a bare ground body.
bool IsEmpty(const PhysicsScene2D& scene);

// The manager, null before the module starts and after it stops.
PhysicsManager2D* GetPhysicsManager2D();
// The module's start-up and shut-down; a second call of either does nothing.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();

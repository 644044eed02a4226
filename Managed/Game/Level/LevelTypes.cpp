#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
void GameConstants::StaticCtor()
{
    PlayerTag = vexrt::NewStringUTF8(kPlayerTag);
    SecondTag = vexrt::NewStringUTF8(kCatcherTag);
    LevelCount = 9;
    FirstGroupCount = 4;
    TimeDivisor = 1200;
    CollectBase = 1000;
    DeathBase = 1000;
    TimeBase = 2000;
    CollectBonus = 500;
    NoDeathBonus = 500;
    TimeBonus = 500;
}

bool IsPlayerCollider(Collider2D* other)
{
    EnsureStatics<GameConstants>();
    return vexrt::String::Equals(GameObjectOf(NotNull(other))->get_tag(), GameConstants::PlayerTag);
}

void ObjectPool::Ctor()
{
    MonoBehaviour::Ctor();
    members = vexrt::New<PoolMemberList>();
}

void ObjectPool::StaticCtor()
{
    pools = vexrt::New<ObjectPoolList>();
    growthStep = 10;
    poolNamePrefix = vexrt::NewStringUTF8(kPoolNamePrefix);
}

void LinePathDrawer::Ctor()
{
    MonoBehaviour::Ctor();
    gizmoColour = Color{1.0f, 1.0f, 1.0f, 1.0f};
    points = vexrt::New<TransformList>();
}
} // namespace Brellix::Game

VX_LEVEL_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)

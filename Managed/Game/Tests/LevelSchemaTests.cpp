// The game's constants, the level asset and the small level objects against the game's tables.
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const char* kCrossFade = "CrossFadeEvent";

const ClassSchema kLevelSchemas[] = {
    {"GameConstants", "Object", {{"PlayerTag", "string", true}, {"SecondTag", "string", true}, {"LevelCount", "int", true}, {"FirstGroupCount", "int", true}, {"TimeDivisor", "int", true}, {"CollectBase", "int", true}, {"DeathBase", "int", true}, {"TimeBase", "int", true}, {"CollectBonus", "int", true}, {"NoDeathBonus", "int", true}, {"TimeBonus", "int", true}}},
    {"LevelProperties", "ScriptableObject", {{"targetTime", "float"}, {"deathAllowance", "int"}, {"targetCollectables", "int"}, {"extraIndex", "int"}, {"sceneName", "string"}, {"nextLevel", "LevelProperties"}, {"levelFile", "LevelDataFile"}}},
    {"Checkpoint", "MonoBehaviour", {{"index", "int"}, {"fadeInSources", "List<AudioSource>"}, {"fadeOutSources", "List<AudioSource>"}, {"loopingSources", "List<AudioSource>"}, {"spawnPoint", "Transform"}, {"onReached", "CheckpointEvent"}, {"onCrossFade", kCrossFade}, {"onActivated", "VexalEvent"}, {"fadeDuration", "float"}, {"onRespawn", "VexalEvent"}}},
    {"ZoneTrigger", "MonoBehaviour", {{"once", "bool"}, {"value", "int"}, {"fadeInSources", "List<AudioSource>"}, {"fadeOutSources", "List<AudioSource>"}, {"fadeDuration", "float"}, {"onEnterValue", "IntEvent"}, {"onEnter", "VexalEvent"}, {"onCrossFade", kCrossFade}, {"sourceRoot", "Transform"}, {"triggered", "bool"}}},
    {"SpringPad", "MonoBehaviour", {{"force", "float"}, {"cooldownTime", "float"}, {"cooldown", "float"}, {"sprite", "SpriteRenderer"}, {"restColour", "Color"}, {"hitColour", "Color"}, {"particles", "ParticleSystem"}}},
    {"DashPad", "MonoBehaviour", {{"power", "float"}, {"flightTime", "float"}, {"cooldownTime", "float"}, {"effectPrefab", "GameObject"}, {"cooldown", "float"}, {"animator", "Animator"}}},
    {"Collectible", "MusicReactor", {{"visual", "GameObject"}, {"restScale", "Vector2"}, {"pulseEffect", "GameObject"}, {"collectEffect", "GameObject"}, {"loopSource", "AudioSource"}, {"fadeInSources", "List<AudioSource>"}, {"fadeOutSources", "List<AudioSource>"}, {"fadeDuration", "float"}, {"onCrossFade", kCrossFade}, {"onCollected", "VexalEvent"}, {"collected", "bool"}}},
    {"ProjectileLauncher", "MonoBehaviour", {{"projectilePrefab", "GameObject"}, {"spawnPoint", "Transform"}, {"autoReload", "bool"}, {"overrideSpeed", "bool"}, {"speed", "float"}, {"loaded", "Projectile"}, {"savedIgnorePlayer", "bool"}}},
    {"MenuFeedback", "MonoBehaviour", {{"Instance", "MenuFeedback", true}, {"label", "Text"}}},
    {"SelfDeactivator", "MonoBehaviour", {}},
    {"SpectrumRing", "MonoBehaviour", {{"barPrefab", "GameObject"}, {"bars", "GameObject[]"}, {"heightScale", "float"}, {"analyser", "SpectrumBands"}}},
    {"ObjectPool", "MonoBehaviour", {{"pools", "List<ObjectPool>", true}, {"growthStep", "int", true}, {"poolNamePrefix", "string", true}, {"poolTransform", "Transform"}, {"poolObject", "GameObject"}, {"prefab", "GameObject"}, {"members", "List<PoolMember>"}}},
    {"PoolMember", "MonoBehaviour", {{"pooledObject", "GameObject"}, {"pooledTransform", "Transform"}, {"originalScale", "Vector3"}, {"onDisabled", "PoolCallback"}}},
    {"Projectile", "MonoBehaviour", {{"speed", "float"}, {"portalDuration", "float"}, {"body", "Rigidbody2D"}, {"ignorePlayer", "bool"}, {"inPortal", "bool"}, {"launchOnStart", "bool"}, {"divurPrefab", "GameObject"}, {"divurPoint", "Transform"}}},
    {"Portal", "MonoBehaviour", {{"exit", "Portal"}, {"cachedTransform", "Transform"}, {"squashCurve", "AnimationCurve"}, {"particles", "ParticleSystem"}, {"squashTween", "Tween"}}},
    {"BallisticSolver", "MonoBehaviour", {}},
    {"PlatformCarrier", "MonoBehaviour", {{"carryOnTrigger", "bool"}, {"carryOnCollision", "bool"}, {"carrying", "bool"}}},
    {"RopeSwing", "MonoBehaviour", {{"ropeCooldown", "bool"}, {"joint", "AnchoredJoint2D"}, {"ropeCollider", "Collider2D"}}},
    {"ActionEventRelay", "MonoBehaviour", {{"onFourthAction", "VexalEvent"}, {"onFifthAction", "VexalEvent"}, {"onBackAction", "VexalEvent"}}},
    {"LinePathDrawer", "MonoBehaviour", {{"gizmoColour", "Color"}, {"points", "List<Transform>"}, {"childTransforms", "Transform[]"}, {"liveUpdate", "bool"}, {"line", "LineRenderer"}, {"built", "bool"}}},
    {"StaticLinePath", "LinePathDrawer", {}},
    {"LineEdgeCollider", "MonoBehaviour", {{"edgeCollider", "EdgeCollider2D"}, {"line", "LineRenderer"}, {"liveUpdate", "bool"}, {"points2D", "Vector2[]"}}},
    {"PulseBarRow", "MusicReactor", {{"barCount", "int"}, {"rowWidth", "float"}, {"barHeight", "float"}, {"bars", "GameObject[]"}, {"nextBar", "int"}, {"barPrefab", "GameObject"}, {"barTweens", "Tween[]"}, {"extraSources", "List<AudioSource>"}}},
    {"BouncePad", "MusicReactor", {{"launchForce", "float"}, {"bounceCooldown", "float"}, {"bounceTimer", "float"}, {"sprite", "SpriteRenderer"}, {"restColour", "Color"}, {"hitColour", "Color"}, {"hitParticles", "ParticleSystem"}}},
    {"PulseHazardLine", "MusicReactor", {{"glowColour", "Color"}, {"colourLerpSpeed", "float"}, {"intensity", "float"}, {"particleSystems", "List<ParticleSystem>"}, {"line", "LineRenderer"}, {"hazardCollider", "Collider2D"}}},
    {"IntervalSpawner", "MonoBehaviour", {{"loopLength", "float"}, {"slotCount", "int"}, {"riderCount", "int"}, {"cycleTime", "float"}, {"eventDelay", "float"}, {"stepInterval", "float"}, {"riderSlot", "int[]"}, {"baseScale", "Vector3"}, {"started", "bool"}, {"riderTemplate", "GameObject"}, {"riders", "GameObject[]"}, {"slotPrefab", "GameObject"}, {"slots", "GameObject[]"}, {"eventSourcesA", "List<AudioSource>"}, {"eventSourcesB", "List<AudioSource>"}, {"eventDuration", "float"}, {"onLoopEvent", kCrossFade}, {"carriers", "PlatformCarrier[]"}}},
    {"Launcher", "PlatformCarrier", {{"parts", "Transform[]"}, {"effect", "Behaviour"}, {"pathEffect", "Behaviour"}, {"progress", "MusicProgress"}, {"seatOffset", "float"}, {"launchSpeed", "float"}, {"aimAngle", "float"}, {"aimDuration", "float"}, {"aimArmed", "bool"}}},
    {"MusicProgress", "MonoBehaviour", {{"launcher", "Launcher"}, {"path", "LinePathDrawer"}, {"waypointIndex", "int"}, {"remainingTime", "float"}, {"primeThreshold", "float"}, {"moving", "bool"}, {"endSourcesA", "List<AudioSource>"}, {"endSourcesB", "List<AudioSource>"}, {"endDuration", "float"}, {"onPathEndMusic", kCrossFade}, {"onPathEndCheckpoint", "CheckpointEvent"}, {"onEnter", "VexalEvent"}, {"onPathEnd", "VexalEvent"}, {"endCheckpointIndex", "int"}, {"checkpointPoint", "Transform"}, {"music", "AudioSource"}, {"timeOffset", "float"}, {"lastRemaining", "float"}}},
    {"BoostSign", "MonoBehaviour", {{"pulseScale", "Vector3"}, {"originalScale", "Vector3"}}},
    {"LauncherGroup", "MonoBehaviour", {{"launchers", "List<ProjectileLauncher>"}}},
    {"TransformFollower", "MonoBehaviour", {{"source", "Transform"}, {"followPosition", "bool"}, {"followRotation", "bool"}, {"followScale", "bool"}}},
    {"InputLockZone", "MonoBehaviour", {{"lockTime", "float"}, {"stopHorizontal", "bool"}, {"disableAfterUse", "bool"}}},
    {"ReturnMover", "MonoBehaviour", {{"destination", "Transform"}, {"duration", "float"}, {"moveTween", "Tween"}, {"moverCheckpoint", "int"}, {"restartOnReset", "bool"}, {"startPosition", "Vector3"}, {"moving", "bool"}}},
    {"ReturnMoverGroup", "MonoBehaviour", {{"movers", "List<ReturnMover>"}, {"groupCheckpoint", "int"}}},
    {"ScaleStep", "Object", {{"targetScale", "Vector3"}, {"multiplier", "float"}, {"duration", "float"}, {"ease", "int"}, {"easeCurve", "AnimationCurve"}, {"useCurve", "bool"}}},
    {"ScaleSteps", "MonoBehaviour", {{"steps", "List<ScaleStep>"}, {"resetDuration", "float"}, {"scaleTween", "Tween"}, {"originalScale", "Vector3"}}},
    {"Lifetime", "MonoBehaviour", {{"lifeTime", "float"}}},
    {"KillOperation", "MonoBehaviour", {}},
    {"RendererHider", "MonoBehaviour", {}},
    {"ErrorLogStub", "MonoBehaviour", {}},
    {"LevelMarker", "MonoBehaviour", {}},
    {"LevelEventSink", "MonoBehaviour", {}},
    {"BendPass", "ValueType", {{"invert", "bool"}, {"amount", "float"}}},
    {"ShapeEdge", "ValueType", {{"start", "Vector3"}, {"end", "Vector3"}, {"direction", "Vector3"}, {"length", "float"}}},
    {"FractalShape", "MonoBehaviour", {{"orientation", "int"}, {"shape", "int"}, {"bendCurve", "AnimationCurve"}, {"passes", "BendPass[]"}, {"bendKeys", "Keyframe[]"}, {"smooth", "bool"}, {"smoothSteps", "int"}, {"passCount", "int"}, {"sides", "int"}, {"gizmoVertices", "Vector3[]"}, {"startVector", "Vector3"}, {"rotationAxis", "Vector3"}, {"startAngle", "float"}, {"radius", "float"}, {"straightPoints", "Vector3[]"}, {"bentPoints", "Vector3[]"}, {"smoothedPoints", "Vector3[]"}, {"edges", "List<ShapeEdge>"}, {"halfSide", "float"}}},
    {"LaserBeam", "FractalShape", {{"line", "LineRenderer"}, {"currentPoints", "Vector3[]"}, {"sideValues", "float[]"}, {"spectrum", "SpectrumBands"}, {"sideBands", "int[]"}, {"lineMaterial", "Material"}, {"colourise", "bool"}, {"baseColour", "Color"}, {"colourLerpSpeed", "float"}, {"materialInstance", "Material"}, {"colourBand", "int"}, {"intensity", "float"}}},
    {"TrailRunner", "Object", {{"runnerObject", "GameObject"}, {"trail", "TrailRenderer"}, {"targetIndex", "int"}, {"target", "Vector3"}, {"colour", "Color"}}},
    {"TrailStyler", "FractalShape", {{"runners", "List<TrailRunner>"}, {"runnerPrefab", "GameObject"}, {"widthCurve", "AnimationCurve"}, {"capVertices", "int"}, {"trailMaterial", "Material"}, {"colourGradient", "Gradient"}, {"spectrum", "SpectrumBands"}, {"sideBands", "int[]"}, {"minSpeed", "float"}, {"maxSpeed", "float"}, {"minWidth", "float"}, {"maxWidth", "float"}, {"minTime", "float"}, {"maxTime", "float"}, {"colourMultiplier", "float"}, {"clearColour", "Color"}, {"opaqueBlack", "Color"}, {"speedPerBand", "bool"}, {"currentSpeed", "float"}, {"lastDistance", "float"}}},
    {"CheckpointEvent", "VexalEvent<int, Vector3>", {}},
    {"IntEvent", "VexalEvent<int>", {}},
    {"CrossFadeEvent", "VexalEvent<List<AudioSource>, List<AudioSource>, float>", {}},
};

TEST(GameLevelSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    for (const ClassSchema& schema : kLevelSchemas)
        ExpectSchema(schema);
}

TEST(GameLevelDefaults, TheConstantsHoldTheGamesValuesOnceTheClassIsUsed)
{
    vexrt::Class* constants = GameClass("GameConstants");
    ASSERT_NE(constants, nullptr);
    vexrt::internal::RunStaticConstructor(constants);
    using Brellix::Game::GameConstants;
    EXPECT_EQ(GameConstants::LevelCount, 9);
    EXPECT_EQ(GameConstants::FirstGroupCount, 4);
    EXPECT_EQ(GameConstants::TimeDivisor, 1200);
    EXPECT_EQ(GameConstants::CollectBase, 1000);
    EXPECT_EQ(GameConstants::DeathBase, 1000);
    EXPECT_EQ(GameConstants::TimeBase, 2000);
    EXPECT_EQ(GameConstants::CollectBonus, 500);
    EXPECT_EQ(GameConstants::NoDeathBonus, 500);
    EXPECT_EQ(GameConstants::TimeBonus, 500);
    ASSERT_NE(GameConstants::PlayerTag, nullptr);
    ASSERT_NE(GameConstants::SecondTag, nullptr);
    EXPECT_FALSE(vexrt::String::Equals(GameConstants::PlayerTag, GameConstants::SecondTag));
}

TEST(GameLevelDefaults, FreshComponentsHoldTheirConstructorsValues)
{
    const FloatDefault floats[] = {
        {"Checkpoint", "fadeDuration", 1.0f},
        {"ZoneTrigger", "fadeDuration", 1.0f},
        {"SpringPad", "cooldown", 0.1f},
        {"DashPad", "flightTime", 2.0f},
        {"DashPad", "cooldownTime", 0.2f},
        {"Collectible", "hysteresis", 0.1f},
        {"Collectible", "fadeDuration", 0.0f},
        {"Projectile", "speed", 0.0f},
        {"PulseBarRow", "rowWidth", 10.0f},
        {"PulseBarRow", "barHeight", 1.0f},
        {"PulseBarRow", "hysteresis", 0.1f},
        {"BouncePad", "bounceTimer", 0.1f},
        {"BouncePad", "launchForce", 0.0f},
        {"PulseHazardLine", "hysteresis", 0.1f},
        {"IntervalSpawner", "cycleTime", 7.742f},
        {"Launcher", "seatOffset", 0.5f},
        {"Launcher", "launchSpeed", 0.0f},
        {"ScaleStep", "multiplier", 1.0f},
        {"ScaleStep", "duration", 0.2f},
        {"Lifetime", "lifeTime", 1.0f},
        {"LaserBeam", "colourLerpSpeed", 4.0f},
        {"TrailStyler", "colourMultiplier", 0.0f},
    };
    ExpectFloatDefaults(floats);
    EXPECT_TRUE(FieldValue<bool>(NewGameObject("ProjectileLauncher"), "autoReload"));
    vexrt::Object* carrier = NewGameObject("PlatformCarrier");
    ASSERT_NE(carrier, nullptr);
    EXPECT_TRUE(FieldValue<bool>(carrier, "carryOnTrigger"));
    EXPECT_TRUE(FieldValue<bool>(carrier, "carryOnCollision"));
    EXPECT_FALSE(FieldValue<bool>(carrier, "carrying"));
    EXPECT_TRUE(FieldValue<bool>(NewGameObject("InputLockZone"), "stopHorizontal"));
    EXPECT_TRUE(FieldValue<bool>(NewGameObject("ReturnMover"), "restartOnReset"));
    const Brellix::Game::Vector3 pulse = FieldValue<Brellix::Game::Vector3>(NewGameObject("BoostSign"), "pulseScale");
    EXPECT_EQ(pulse.x, 1.2f);
    EXPECT_EQ(pulse.y, 1.2f);
    EXPECT_EQ(pulse.z, 1.0f);
    // A launcher is a carrier with the carrier's defaults.
    EXPECT_TRUE(FieldValue<bool>(NewGameObject("Launcher"), "carryOnCollision"));
    vexrt::Object* path = NewGameObject("StaticLinePath");
    ASSERT_NE(path, nullptr);
    const Brellix::Game::Color white = FieldValue<Brellix::Game::Color>(path, "gizmoColour");
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    auto* points = FieldValue<Brellix::Game::TransformList*>(path, "points");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->get_Count(), 0);
    EXPECT_EQ(FieldValue<int32_t>(NewGameObject("LevelProperties"), "extraIndex"), -1);

    auto* bars = FieldValue<Brellix::Game::GameObjectArray*>(NewGameObject("SpectrumRing"), "bars");
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->Length(), 512u);

    auto* members = FieldValue<Brellix::Game::PoolMemberList*>(NewGameObject("ObjectPool"), "members");
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->get_Count(), 0);
    EXPECT_EQ(Brellix::Game::ObjectPool::growthStep, 10);
    ASSERT_NE(Brellix::Game::ObjectPool::pools, nullptr);
}
} // namespace
} // namespace gametests

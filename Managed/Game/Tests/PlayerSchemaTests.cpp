// The player's scripts against the game's tables.
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"

namespace gametests
{
namespace
{
const char* kActionKit = "Action";

const ClassSchema kPlayerSchemas[] = {
    {"GravitySwitcher", "MonoBehaviour", {{"gravityDown", "bool", true}, {"gravityChanged", "GravityChangedHandler", true}}},
    {"GameActions", "ActionSet", {{"left", kActionKit}, {"right", kActionKit}, {"down", kActionKit}, {"up", kActionKit}, {"jump", kActionKit}, {"restart", kActionKit}, {"horizontal", "OneAxisAction"}, {"move", "TwoAxisAction"}}},
    {"MenuActions", "ActionSet", {{"menuAction1", kActionKit}, {"menuAction2", kActionKit}, {"backAction", kActionKit}, {"menuAction4", kActionKit}, {"menuAction5", kActionKit}}},
    {"BindingStore", "MonoBehaviour", {{"Instance", "BindingStore", true}, {"actions", "GameActions"}, {"menuActions", "MenuActions"}, {"activateOnStart", "GameObject"}, {"vibrationRoutine", "Coroutine"}}},
    {"RebindButton", "MonoBehaviour", {{"actionIndex", "int"}, {"shownBinding", "Binding"}, {"action", kActionKit}, {"highlight", "Graphic"}, {"label", "Text"}}},
    {"InputModuleLink", "MonoBehaviour", {}},
    {"OptionToggles", "MonoBehaviour", {{"timerToggle", "Toggle"}, {"deathCounterToggle", "Toggle"}, {"thirdDisplayToggle", "Toggle"}, {"initialized", "bool"}}},
    {"ScreenTapInput", "MonoBehaviour", {{"touchInput", "TouchManager"}}},
    {"FocusArea", "ValueType", {{"centre", "Vector2"}, {"velocity", "Vector2"}, {"left", "float"}, {"right", "float"}, {"top", "float"}, {"bottom", "float"}}},
    {"CameraFollow", "MonoBehaviour", {{"player", "PlayerController"}, {"verticalOffset", "float"}, {"lookAheadDistance", "float"}, {"lookSmoothTime", "float"}, {"focusAreaSize", "Vector2"}, {"focusArea", "FocusArea"}, {"currentLookAhead", "float"}, {"targetLookAhead", "float"}, {"lookAheadDirection", "float"}, {"lookAheadVelocity", "float"}, {"lookAheadStopped", "bool"}, {"cameraTransform", "Transform"}}},
    {"CameraShake", "MusicReactor", {{"Instance", "CameraShake", true}, {"target", "Transform"}, {"offset", "Vector3"}, {"followSpeed", "float"}, {"shakeTimer", "float"}, {"shakeMagnitude", "float"}}},
    {"CameraSwitcher", "MonoBehaviour", {{"Instance", "CameraSwitcher", true}, {"currentIndex", "int"}, {"cameras", "List<FramixVirtualCamera>"}}},
    {"IntroZoom", "MonoBehaviour", {{"virtualCamera", "FramixVirtualCamera"}}},
    {"ReferenceHolder", "MonoBehaviour", {{"held", "Object"}}},
    {"PlayerController", "MonoBehaviour", {{"Instance", "PlayerController", true}, {"inputLocked", "bool"}, {"moveSpeed", "float"}, {"boostSpeed", "float"}, {"boosting", "bool"}, {"spareTime", "float"}, {"spareTimeCopy", "float"}, {"onWall", "bool"}, {"wallSlideDrag", "float"}, {"spareCount", "int"}, {"spareLength", "float"}, {"wallMask", "LayerMask"}, {"wallRejoinDelay", "float"}, {"wallRejoinTimer", "float"}, {"wallAngleTolerance", "float"}, {"maxGroundAngle", "float"}, {"jumpSpeed", "float"}, {"wallJumpForce", "float"}, {"jumpBuffer", "bool[]"}, {"jumpBufferIndex", "int"}, {"wallJumpTimer", "float"}, {"landingLockTimer", "float"}, {"wallStickTimer", "float"}, {"launchLockTimer", "float"}, {"hardLandingArmed", "bool"}, {"hardLandingSpeed", "float"}, {"onRope", "bool"}, {"ropeJumpForce", "float"}, {"rope", "RopeSwing"}, {"scaleOverridden", "bool"}, {"facingFlag", "bool"}, {"turnSign", "float"}, {"hoverTimer", "float"}, {"portalDuration", "float"}, {"inPortal", "bool"}, {"invulnerable", "bool"}, {"groundHistory", "bool[]"}, {"groundHistoryIndex", "int"}, {"wasGrounded", "bool"}, {"rayCount", "int"}, {"groundRayLength", "float"}, {"groundMask", "LayerMask"}, {"moveInput", "float"}, {"input", "BindingStore"}, {"baseGravityScale", "float"}, {"spareSpeed", "float"}, {"groundAngle", "float"}, {"wallAngle", "float"}, {"groundEuler", "Vector3"}, {"effectsEnabled", "bool"}, {"runDust", "ParticleSystem"}, {"wallDust", "ParticleSystem"}, {"boostTrail", "ParticleSystem"}, {"fallTrail", "ParticleSystem"}, {"runDustEmission", "EmissionModule"}, {"boostTrailEmission", "EmissionModule"}, {"wallDustEmission", "EmissionModule"}, {"fallTrailEmission", "EmissionModule"}, {"wallDustVelocity", "VelocityOverLifetimeModule"}, {"wallJumpTrail", "GameObject"}, {"portalEffect", "GameObject"}, {"wallJumpEffect", "GameObject"}, {"boostEffect", "GameObject"}, {"hardLandingEffect", "GameObject"}, {"deathEffect", "GameObject"}, {"respawnEffect", "GameObject"}, {"ropeReleaseEffect", "GameObject"}, {"finishEffect", "GameObject"}, {"finishImpactEffect", "GameObject"}, {"leftWallHit", "RaycastHit2D"}, {"rightWallHit", "RaycastHit2D"}, {"body", "Rigidbody2D"}, {"cachedTransform", "Transform"}, {"bodyCollider", "Collider2D"}, {"referenceHolders", "List<GameObject>"}, {"heldReference", "Object"}, {"onRespawned", "VexalEvent"}, {"onFinishLanded", "VexalEvent"}, {"dead", "bool"}}},
};

TEST(GamePlayerSchema, EveryClassStoresTheTablesFieldsInOrder)
{
    for (const ClassSchema& schema : kPlayerSchemas)
        ExpectSchema(schema);
}

TEST(GamePlayerDefaults, GravityPointsDownOnceTheSwitcherIsUsed)
{
    vexrt::Class* switcher = GameClass("GravitySwitcher");
    ASSERT_NE(switcher, nullptr);
    vexrt::internal::RunStaticConstructor(switcher);
    EXPECT_TRUE(Brellix::Game::GravitySwitcher::gravityDown);
    EXPECT_EQ(Brellix::Game::GravitySwitcher::gravityChanged, nullptr);
}

TEST(GamePlayerDefaults, AFreshPlayerAndCameraHoldTheirConstructorsValues)
{
    const FloatDefault floats[] = {
        {"PlayerController", "boostSpeed", 34.0f},
        {"PlayerController", "spareTime", 2.0f},
        {"PlayerController", "spareTimeCopy", 0.0f},
        {"PlayerController", "wallSlideDrag", 4.0f},
        {"PlayerController", "spareLength", 1.25f},
        {"PlayerController", "wallRejoinDelay", 0.2f},
        {"PlayerController", "wallRejoinTimer", 0.0f},
        {"PlayerController", "wallAngleTolerance", 10.0f},
        {"PlayerController", "maxGroundAngle", 70.0f},
        {"PlayerController", "hardLandingSpeed", -50.0f},
        {"PlayerController", "turnSign", 1.0f},
        {"PlayerController", "portalDuration", 0.2f},
        {"PlayerController", "groundRayLength", 1.25f},
        {"PlayerController", "spareSpeed", 10.0f},
        {"PlayerController", "moveSpeed", 0.0f},
        {"CameraShake", "followSpeed", 10.0f},
        {"CameraShake", "hysteresis", 0.1f},
        {"CameraFollow", "lookAheadDistance", 0.0f},
    };
    ExpectFloatDefaults(floats);
    vexrt::Object* player = NewGameObject("PlayerController");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(FieldValue<int32_t>(player, "spareCount"), 3);
    EXPECT_EQ(FieldValue<int32_t>(player, "rayCount"), 3);
    EXPECT_FALSE(FieldValue<bool>(player, "inputLocked"));
    EXPECT_FALSE(FieldValue<bool>(player, "dead"));
    // Both ring buffers are made at start, not by the constructor.
    EXPECT_EQ(FieldValue<Brellix::Game::BoolArray*>(player, "jumpBuffer"), nullptr);
    EXPECT_EQ(FieldValue<Brellix::Game::BoolArray*>(player, "groundHistory"), nullptr);
}
} // namespace
} // namespace gametests

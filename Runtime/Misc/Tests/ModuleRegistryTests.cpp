#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
std::vector<std::string> s_Events;
ComponentRequirementTable s_TlsSpec, s_AudioSpec, s_TextSpec;

void TlsLoaded() { s_Events.push_back("tls loaded"); }
void TlsInitialize() { s_Events.push_back("tls init"); }
void TlsCleanup() { s_Events.push_back("tls cleanup"); }
void AudioInitialize() { s_Events.push_back("audio init"); }
void CoreInitialize() { s_Events.push_back("core init"); }

void RegisterTls(ModuleRegistry& registry)
{
    s_Events.push_back("register tls");
    RegisterModule(registry, &s_TlsSpec, &TlsLoaded, &TlsInitialize, &TlsCleanup);
}
void RegisterCore(ModuleRegistry& registry)
{
    s_Events.push_back("register core");
    registry.initializeCallbacks.Register(&CoreInitialize);
}
void RegisterAll(ModuleRegistry& registry)
{
    s_Events.push_back("register all");
    RegisterModule(registry, &s_AudioSpec, nullptr, &AudioInitialize, nullptr);
    RegisterTls(registry);
    RegisterModule(registry, &s_TextSpec, nullptr, nullptr, nullptr);
}
void Registered(ModuleRegistry& registry) { s_Events.push_back(registry.registered ? "told after" : "told before"); }

class ModuleRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Events.clear();
        DestroyModuleRegistry();
    }
    void TearDown() override
    {
        DestroyModuleRegistry();
    }
    ScopedSlotInstall<ModuleRegistrationFunction> tls{gTlsModuleRegistration, &RegisterTls};
    ScopedSlotInstall<ModuleRegistrationFunction> core{gCoreModuleRegistration, &RegisterCore};
    ScopedSlotInstall<ModuleRegistrationFunction> all{gModuleListRegistration, &RegisterAll};
};

TEST_F(ModuleRegistryTest, RegistersOnceWithTheTlsModuleFirstAndAgainInTheList)
{
    ModuleRegistry& registry = GetModuleRegistry();
    EXPECT_EQ(&registry, &GetModuleRegistry());
    registry.registeredCallbacks.Register(&Registered);
    RegisterAllModules(registry);
    RegisterAllModules(registry);
    EXPECT_TRUE(registry.registered);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"register tls", "register core", "register all", "register tls", "told before"}));

    const std::vector<const ModuleSpec*> specs(registry.moduleSpecs.begin(), registry.moduleSpecs.end());
    EXPECT_EQ(specs, (std::vector<const ModuleSpec*>{&s_TlsSpec, &s_AudioSpec, &s_TlsSpec, &s_TextSpec}));

    s_Events.clear();
    registry.initializeCallbacks.Invoke();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"tls init", "core init", "audio init", "tls init"}));
    s_Events.clear();
    registry.cleanupCallbacks.Invoke();
    EXPECT_EQ(s_Events, (std::vector<std::string>{"tls cleanup", "tls cleanup"}));
    EXPECT_EQ(registry.moduleLoadedCallbacks.GetNumRegistered(), 4u);
}

TEST_F(ModuleRegistryTest, A129thCallbackIsRefused)
{
    ModuleRegistry& registry = GetModuleRegistry();
    ScopedLogCapture log;
    for (int i = 0; i < 129; ++i)
        RegisterModule(registry, &s_TextSpec, nullptr, &AudioInitialize, nullptr);
    EXPECT_EQ(registry.initializeCallbacks.GetNumRegistered(), 128u);
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 3);
}
}

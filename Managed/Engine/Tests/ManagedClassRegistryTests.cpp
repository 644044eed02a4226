#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"

using namespace vexrt;

// The engine's managed classes are in the registry once the build's registration has run, each
// of its kind, found by name in its assembly without any code naming it first.
TEST(ManagedClassRegistry, EngineClassesOfEveryKindAreFoundByNameAfterRegistration)
{
    Image* core = FindImage("VexalEngine.CoreModule.dll");
    ASSERT_NE(core, nullptr);
    struct Case
    {
        const char* namespaze;
        const char* name;
        const char* parent; // null: none
        uint32_t kindBits;  // all of them set
    };
    const Case cases[] = {
        {"VexalEngine", "Cursor", "Object", 0},
        {"VexalEngine", "Vector3", "ValueType", kKindValueType | kKindBlittable},
        {"VexalEngine", "Rect", "ValueType", kKindValueType | kKindBlittable},
        {"VexalEngine", "RectTransform", "Transform", 0},
        {"VexalEngine", "LogType", "Enum", kKindValueType | kKindEnum},
        {"VexalEngine", "ILogger", nullptr, kKindInterface},
        {"VexalEngine.Events", "VexalEvent`1", "Object", kKindGenericDefinition},
        // The playable classes the engine looks up by name.
        {"VexalEngine.Playables", "PlayableBehaviour", "Object", 0},
        {"VexalEngine.Playables", "PlayableOutput", "ValueType", kKindValueType},
        {"VexalEngine.Playables", "ScriptPlayableOutput", "ValueType", kKindValueType},
        {"VexalEngine.Playables", "INotificationReceiver", nullptr, kKindInterface},
    };
    for (const Case& c : cases)
    {
        const Class* k = ClassFromName(core, c.namespaze, c.name);
        ASSERT_NE(k, nullptr) << c.name;
        EXPECT_TRUE(k->described.load()) << c.name;
        EXPECT_EQ(k->kind & c.kindBits, c.kindBits) << c.name;
        if (c.parent)
        {
            ASSERT_NE(k->parent, nullptr) << c.name;
            EXPECT_STREQ(k->parent->name, c.parent) << c.name;
        }
    }
}

TEST(ManagedClassRegistry, TheNestedEnumsOfRectTransformAreItsNestedTypes)
{
    const Class* rectTransform = ClassFromName(FindImage("VexalEngine.CoreModule.dll"), "VexalEngine", "RectTransform");
    ASSERT_NE(rectTransform, nullptr);
    Class* nested[8] = {};
    uint32_t count = GetNestedTypes(rectTransform, nested, 8);
    std::string names;
    for (uint32_t i = 0; i < count && i < 8; ++i)
    {
        EXPECT_TRUE(nested[i]->IsEnum()) << nested[i]->name;
        names += std::string(names.empty() ? "" : " ") + nested[i]->name;
    }
    EXPECT_TRUE(names == "Edge Axis" || names == "Axis Edge") << names;
}

// Every player-loop row of the engine's core-module table finds its type: a phase of the
// namespace, or a system nested in the phase its path names.
TEST(ManagedClassRegistry, ThePlayerLoopsPhaseAndSystemTypesAreThereForTheEnginesTable)
{
    size_t phases = 0, systems = 0;
    for (size_t i = 0; i < kCoreModuleScriptingClassCount; ++i)
    {
        const ScriptingClassTableRow& row = GetCoreModuleScriptingClassRows()[i];
        if (std::strcmp(row.namespaze, "VexalEngine.Experimental.PlayerLoop") != 0)
            continue;
        const std::string path = row.className;
        const size_t slash = path.find('/');
        const Class* phase = ClassFromName(FindImage("VexalEngine.CoreModule.dll"), row.namespaze, path.substr(0, slash).c_str());
        ASSERT_NE(phase, nullptr) << path;
        EXPECT_TRUE(phase->IsValueType()) << path;
        if (slash == std::string::npos)
        {
            ++phases;
            EXPECT_EQ(phase->declaringType, nullptr) << path;
            continue;
        }
        ++systems;
        Class* nested[64] = {};
        const uint32_t count = GetNestedTypes(phase, nested, 64);
        const Class* system = nullptr;
        for (uint32_t n = 0; n < count && n < 64; ++n)
            if (path.substr(slash + 1) == nested[n]->name)
                system = nested[n];
        ASSERT_NE(system, nullptr) << path;
        EXPECT_TRUE(system->IsValueType()) << path;
        EXPECT_EQ(system->declaringType, phase) << path;
    }
    EXPECT_EQ(phases, 7u);
    EXPECT_EQ(systems, 117u);
    // The low-level loop record beside them, which the engine's table looks up at start-up.
    const Class* record = ClassFromName(FindImage("VexalEngine.CoreModule.dll"), "VexalEngine.Experimental.LowLevel", "PlayerLoopSystemInternal");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsValueType());
}

// Checks a game class's stored layout against a table transcribed from the game's design: each
// field's name, its type and whether it is static, in declaration order.
#pragma once
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace gametests
{
struct FieldRow
{
    const char* name;
    const char* type; // C# spelling: bool, int, float, string, T[], List<T>, class names
    bool isStatic = false;
};

struct ClassSchema
{
    const char* className;
    const char* baseName;
    std::vector<FieldRow> fields;
};

// The type of a field as the table spells it.
std::string TypeNameOf(const vexrt::Class* klass);
// Starts the runtime, and fakes the one native a scriptable object's constructor reaches.
void StartRuntime();
vexrt::Class* GameClass(const char* name);
// Every row of the table against the class's own fields, in order; the base by name.
void ExpectSchema(const ClassSchema& schema);
// A fresh instance, its constructor run.
vexrt::Object* NewGameObject(const char* className);
template <class T>
T FieldValue(vexrt::Object* object, const char* field)
{
    const vexrt::FieldInfo* info = vexrt::FindField(object->GetClass(), field);
    EXPECT_NE(info, nullptr) << field;
    T value{};
    if (info)
        std::memcpy(&value, reinterpret_cast<const char*>(object) + info->offset, sizeof(T));
    return value;
}
std::string StringField(vexrt::Object* object, const char* field);

// A default of a fresh instance, by class and field.
struct FloatDefault
{
    const char* className;
    const char* field;
    float value;
};
// Each row against a fresh instance of its class.
template <size_t N>
void ExpectFloatDefaults(const FloatDefault (&defaults)[N])
{
    for (const FloatDefault& d : defaults)
    {
        vexrt::Object* object = NewGameObject(d.className);
        ASSERT_NE(object, nullptr) << d.className;
        EXPECT_EQ(FieldValue<float>(object, d.field), d.value) << d.className << "." << d.field;
    }
}
} // namespace gametests

#include "Managed/Game/Tests/GameSchemaSupport.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include "Managed/Game/GameTypes.h"

namespace gametests
{
namespace
{
// C# spellings of the primitive classes.
const std::map<std::string, std::string>& Primitives()
{
    static const std::map<std::string, std::string> names = {
        {"Boolean", "bool"}, {"Int32", "int"}, {"Single", "float"}, {"String", "string"}, {"Object", "Object"}};
    return names;
}

void CreateScriptableObject(ScriptingObjectPtr) {}
} // namespace

std::string TypeNameOf(const vexrt::Class* klass)
{
    if (klass == nullptr)
        return "?";
    if (klass->IsArray())
        return TypeNameOf(klass->elementClass) + "[]";
    if (klass->genericDefinition != nullptr)
    {
        std::string name = klass->genericDefinition->name;
        name = name.substr(0, name.find('`')) + "<";
        for (uint32_t i = 0; i < klass->genericArgCount; ++i)
            name += (i ? ", " : "") + TypeNameOf(klass->genericArgs[i]);
        return name + ">";
    }
    auto primitive = Primitives().find(klass->name);
    return primitive != Primitives().end() ? primitive->second : klass->name;
}

void StartRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.ScriptableObject::CreateScriptableObject(VexalEngine.ScriptableObject)", &CreateScriptableObject);
    });
}

vexrt::Class* GameClass(const char* name)
{
    StartRuntime();
    vexrt::Image* image = vexrt::FindImage(Brellix::Game::kGameImage);
    return image ? vexrt::ClassFromName(image, Brellix::Game::kGameNamespace, name) : nullptr;
}

void ExpectSchema(const ClassSchema& schema)
{
    SCOPED_TRACE(schema.className);
    vexrt::Class* klass = GameClass(schema.className);
    ASSERT_NE(klass, nullptr) << "no class " << schema.className << " in " << Brellix::Game::kGameImage;
    ASSERT_NE(klass->parent, nullptr);
    EXPECT_EQ(TypeNameOf(klass->parent), schema.baseName);
    ASSERT_EQ(klass->fieldCount, schema.fields.size());
    for (uint32_t i = 0; i < klass->fieldCount; ++i)
    {
        const vexrt::FieldInfo& field = klass->fields[i];
        const FieldRow& row = schema.fields[i];
        EXPECT_STREQ(field.name, row.name) << "field " << i;
        EXPECT_EQ(TypeNameOf(field.type.klass), row.type) << row.name;
        EXPECT_EQ((field.flags & vexrt::FieldAttr::Static) != 0, row.isStatic) << row.name;
    }
}

vexrt::Object* NewGameObject(const char* className)
{
    vexrt::Class* klass = GameClass(className);
    EXPECT_NE(klass, nullptr) << className;
    if (!klass)
        return nullptr;
    vexrt::Exception* exc = nullptr;
    vexrt::Object* object = vexrt::NewObjectWithConstructor(klass, &exc);
    EXPECT_EQ(exc, nullptr) << className;
    return object;
}

std::string StringField(vexrt::Object* object, const char* field)
{
    auto* text = FieldValue<vexrt::String*>(object, field);
    if (!text)
        return "<null>";
    char utf8[1024];
    const size_t length = vexrt::StringToUTF8(text, utf8, sizeof(utf8));
    return std::string(utf8, std::min(length, sizeof(utf8)));
}
} // namespace gametests

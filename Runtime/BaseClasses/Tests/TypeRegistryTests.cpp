#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
struct LocalTypes
{
    TypeRegistry registry{kMemBaseObject};
    RuntimeTypeInfo root, alpha, beta, gamma, loner;

    void Register(RuntimeTypeInfo& record, const char* name, int32_t id, const RuntimeTypeInfo* base, bool abstract = false)
    {
        TypeRegistrationDesc desc;
        desc.init.className = name;
        desc.init.persistentTypeID = id;
        desc.init.base = base;
        desc.init.isAbstract = abstract;
        desc.type = &record;
        registry.RegisterType(desc);
    }
};

TEST(TypeRegistry, SiblingsAreNumberedByNameWhateverTheRegistrationOrder)
{
    LocalTypes t;
    t.Register(t.beta, "Beta", 12, &t.root);
    t.Register(t.gamma, "Gamma", 13, &t.beta);
    t.Register(t.alpha, "Alpha", 11, &t.root);
    t.Register(t.root, "Root", 10, nullptr, true);
    t.registry.AssignTypeIndices(nullptr);

    EXPECT_EQ(t.root.runtimeTypeIndex, 0u);
    EXPECT_EQ(t.alpha.runtimeTypeIndex, 1u);
    EXPECT_EQ(t.beta.runtimeTypeIndex, 2u);
    EXPECT_EQ(t.gamma.runtimeTypeIndex, 3u);
    EXPECT_EQ(t.root.descendantCount, 4u);
    EXPECT_EQ(t.beta.descendantCount, 2u);
    EXPECT_EQ(t.alpha.descendantCount, 1u);
    EXPECT_EQ(t.registry.GetTypeCount(), 4u);
    EXPECT_EQ(t.registry.GetTypeByIndex(2), &t.beta);

    EXPECT_TRUE(t.gamma.IsDerivedFrom(&t.root));
    EXPECT_TRUE(t.gamma.IsDerivedFrom(&t.beta));
    EXPECT_FALSE(t.gamma.IsDerivedFrom(&t.alpha));
    EXPECT_FALSE(t.root.IsDerivedFrom(&t.beta));
    EXPECT_FALSE(t.loner.IsDerivedFrom(&t.root)); // never registered

    dynamic_array<const RuntimeTypeInfo*> derived;
    t.registry.FindAllDerivedTypes(&t.root, derived, true);
    ASSERT_EQ(derived.size(), 3u);
    EXPECT_EQ(derived[0], &t.alpha);
    EXPECT_EQ(derived[2], &t.gamma);
}

TEST(TypeRegistry, DuplicateClassIDLogsOnceAndTheLaterRegistrationWins)
{
    LocalTypes t;
    t.Register(t.alpha, "Alpha", 5, nullptr);
    LogCapture log;
    t.Register(t.beta, "Beta", 5, nullptr);
    EXPECT_EQ(log.Count("ClassID 5 (Beta) conflicts with that of another class (Alpha). Please resolve the conflict."), 1);
    EXPECT_EQ(t.registry.FindTypeByPersistentTypeID(5), &t.beta);
    EXPECT_EQ(t.registry.FindTypeByName("Beta"), &t.beta);
}

TEST(TypeRegistry, LookupByNameExactAndCaseInsensitive)
{
    LocalTypes t;
    t.Register(t.alpha, "TagManager", 78, nullptr);
    EXPECT_EQ(t.registry.FindTypeByName("TagManager"), &t.alpha);
    EXPECT_EQ(t.registry.FindTypeByName("tagmanager"), nullptr);
    EXPECT_EQ(t.registry.FindTypeByName("tagmanager", true), &t.alpha);
    EXPECT_EQ(t.registry.FindTypeByName("Nothing", true), nullptr);
    EXPECT_EQ(t.registry.FindTypeByPersistentTypeID(79), nullptr);
}

TEST(TypeRegistry, PlaceholderIsOneRecordPerUnknownIDAndCannotBeProduced)
{
    LocalTypes t;
    const RuntimeTypeInfo* first = t.registry.GetTypeByPersistentTypeIDOrPlaceholder(4242);
    EXPECT_EQ(t.registry.GetTypeByPersistentTypeIDOrPlaceholder(4242), first);
    EXPECT_NE(t.registry.GetTypeByPersistentTypeIDOrPlaceholder(4243), first);
    EXPECT_STREQ(first->className, "[UNREGISTERED]");
    EXPECT_STREQ(first->module, "undefined");
    EXPECT_EQ(first->persistentTypeID, 4242);
    EXPECT_EQ(first->runtimeTypeIndex, kRuntimeTypeIndexUnassigned);
    EXPECT_EQ(Object::Produce(Object::GetTypeStatic(), first, 0, kMemBaseObject, CreationMode::Default), nullptr);
}

int s_AttributeKind;
int s_CallbackOrder[6];
int s_CallbackCount;
void InitA() { s_CallbackOrder[s_CallbackCount++] = 1; }
void InitB() { s_CallbackOrder[s_CallbackCount++] = 2; }
void CleanupA() { s_CallbackOrder[s_CallbackCount++] = -1; }
void CleanupB() { s_CallbackOrder[s_CallbackCount++] = -2; }

TEST(TypeRegistry, AttributeQueriesAndClassCallbacksFollowIndicesAndClassIDs)
{
    LocalTypes t;
    static const TypeAttribute attributes[] = {{&s_AttributeKind, nullptr}};
    TypeRegistrationDesc b;
    b.init.className = "B";
    b.init.persistentTypeID = 20;
    b.init.attributes = attributes;
    b.init.attributeCount = 1;
    b.type = &t.beta;
    b.initCallback = InitB;
    b.cleanupCallback = CleanupB;
    t.registry.RegisterType(b);
    TypeRegistrationDesc a;
    a.init.className = "A";
    a.init.persistentTypeID = 10;
    a.type = &t.alpha;
    a.initCallback = InitA;
    a.cleanupCallback = CleanupA;
    t.registry.RegisterType(a);

    TypeAttributeQuery query(&s_AttributeKind);
    t.registry.AssignTypeIndices(&query);
    EXPECT_TRUE(query.Has(&t.beta));
    EXPECT_FALSE(query.Has(&t.alpha));
    EXPECT_TRUE(t.beta.HasAttribute(&s_AttributeKind));

    s_CallbackCount = 0;
    t.registry.InitializeAllClasses();
    t.registry.CleanupAllClasses();
    ASSERT_EQ(s_CallbackCount, 4);
    EXPECT_EQ(s_CallbackOrder[0], 1);
    EXPECT_EQ(s_CallbackOrder[1], 2);
    EXPECT_EQ(s_CallbackOrder[2], -2);
    EXPECT_EQ(s_CallbackOrder[3], -1);
}

TEST(TypeRegistry, EngineClassesFormOneTreeUnderObject)
{
    const RuntimeTypeInfo* object = FindTypeByPersistentTypeID(CLASS_Object);
    ASSERT_EQ(object, Object::GetTypeStatic());
    EXPECT_EQ(object->runtimeTypeIndex, 0u);
    EXPECT_STREQ(object->module, "Core");
    EXPECT_TRUE(object->isAbstract);
    EXPECT_EQ(object->factory, nullptr);

    const RuntimeTypeInfo* named = FindTypeByName("NamedObject");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->persistentTypeID, 130);
    EXPECT_TRUE(named->IsDerivedFrom(FindTypeByName("EditorExtension")));
    EXPECT_TRUE(TestCircle::GetTypeStatic()->IsDerivedFrom(TestShape::GetTypeStatic()));
    EXPECT_EQ(TestShape::GetTypeStatic()->descendantCount, 3u);

    // Message parameter types are roots after Object's range.
    const RuntimeTypeInfo* intType = FindTypeByPersistentTypeID(100000);
    ASSERT_NE(intType, nullptr);
    EXPECT_STREQ(intType->className, "int");
    EXPECT_GE(intType->runtimeTypeIndex, object->descendantCount);
    EXPECT_FALSE(intType->IsDerivedFrom(object));
}
}

// Dictionary keys as texts inside object paths: "{...}" texts for the platform's text, number,
// GUID and enumeration keys, texts from registered providers for further value types (the
// library registers the three vectors'), and per-run temporary texts for any other key. The
// key orderings built on them choose, once per key type, between a provider, the type's own
// ordering, engine objects by name and the key texts.
#pragma once
#include <vector>
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Core/Formatter.h"

namespace Parvex::Serialization
{

struct IKeyPathProviderTable
{
    vexrt::String* (*ProviderIdentifier)(vexrt::Object* self);
    vexrt::String* (*KeyToText)(vexrt::Object* self, vexrt::Object* key);
    vexrt::Object* (*TextToKey)(vexrt::Object* self, vexrt::String* text);
    int32_t (*Compare)(vexrt::Object* self, vexrt::Object* a, vexrt::Object* b);
};
#define VX_MEMBERS_IKeyPathProvider(F, S, M, X)
// Converts keys of one value type to path texts (letters, digits and ",()\|-+") and back, and orders them.
struct IKeyPathProvider
{
    using VTable = IKeyPathProviderTable;
    VX_INTERFACE(IKeyPathProvider, "Parvex.Serialization", "IKeyPathProvider", kSerializerImage)
    static vexrt::String* ProviderIdentifier(vexrt::Object* self) { return TableOf(self)->ProviderIdentifier(self); }
    static vexrt::String* KeyToText(vexrt::Object* self, vexrt::Object* key) { return TableOf(self)->KeyToText(self, key); }
    static vexrt::Object* TextToKey(vexrt::Object* self, vexrt::String* text) { return TableOf(self)->TextToKey(self, text); }
    static int32_t Compare(vexrt::Object* self, vexrt::Object* a, vexrt::Object* b) { return TableOf(self)->Compare(self, a, b); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->ProviderIdentifierUntyped(); },
                                         [](vexrt::Object* o, vexrt::Object* k) { return static_cast<T*>(o)->KeyToTextUntyped(k); },
                                         [](vexrt::Object* o, vexrt::String* t) { return static_cast<T*>(o)->TextToKeyUntyped(t); },
                                         [](vexrt::Object* o, vexrt::Object* a, vexrt::Object* b) { return static_cast<T*>(o)->CompareUntyped(a, b); }};
};

VX_GENERIC_DEFINITION(IKeyPathProviderOfDefinition, "Parvex.Serialization", "IKeyPathProvider`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Interface | vexrt::TypeAttr::Abstract)
// The typed face: which key type a provider serves.
template <class T>
struct IKeyPathProviderOf
{
    struct VTable
    {
        int32_t (*Compare)(vexrt::Object* self, T a, T b);
    };
#define VX_MEMBERS_IKeyPathProviderOf(F, S, M, X) X(vexrt::GenericInstanceOf<&IKeyPathProviderOfDefinition, T>)
    VX_INTERFACE(IKeyPathProviderOf, "Parvex.Serialization", "IKeyPathProvider`1", kSerializerImage)
    static int32_t Compare(vexrt::Object* self, T a, T b) { return TableOf(self)->Compare(self, a, b); }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, T a, T b) { return static_cast<C*>(o)->Compare(a, b); }};
};

VX_GENERIC_DEFINITION(KeyTextConverterDefinition, "Parvex.Serialization", "KeyTextConverter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

// The untyped operations over the typed ones: an untyped key of another type is an invalid cast,
// a null one a null reference.
template <class T>
class KeyTextConverter : public vexrt::Object
{
public:
#define VX_MEMBERS_KeyTextConverter(F, S, M, X) \
    X(vexrt::Implements<IKeyPathProvider>) \
    X(vexrt::Implements<IKeyPathProviderOf<T>>) \
    X(vexrt::GenericInstanceOf<&KeyTextConverterDefinition, T>)
    VX_CLASS(KeyTextConverter, vexrt::Object, "Parvex.Serialization", "KeyTextConverter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    virtual vexrt::String* ProviderIdentifier() = 0;
    virtual vexrt::String* KeyToText(T key) = 0;
    virtual T TextToKey(vexrt::String* text) = 0;
    virtual int32_t Compare(T a, T b) = 0;

    vexrt::String* ProviderIdentifierUntyped() { return ProviderIdentifier(); }
    vexrt::String* KeyToTextUntyped(vexrt::Object* key) { return KeyToText(FromObject<T>(key)); }
    vexrt::Object* TextToKeyUntyped(vexrt::String* text) { return ToObject(TextToKey(text)); }
    int32_t CompareUntyped(vexrt::Object* a, vexrt::Object* b) { return Compare(FromObject<T>(a), FromObject<T>(b)); }
};

namespace keypaths
{
// Float components the way key texts write them, ',' standing for the decimal point.
vexrt::String* VectorText(const float* components, int32_t count);
void ParseVector(vexrt::String* text, float* components, int32_t count);
int32_t CompareVector(const float* a, const float* b, int32_t count);
} // namespace keypaths

#define VX_DECLARE_VECTOR_KEY_PATH_PROVIDER(Name, Vector, Count) \
    class Name : public KeyTextConverter<VexalEngine::Vector> \
    { \
        VX_CLASS(Name, KeyTextConverter<VexalEngine::Vector>, "Parvex.Serialization", #Name, kSerializerImage, vexrt::TypeAttr::Public) \
        void Ctor() {} \
        vexrt::String* ProviderIdentifier() override; \
        vexrt::String* KeyToText(VexalEngine::Vector key) override { return keypaths::VectorText(&key.x, Count); } \
        VexalEngine::Vector TextToKey(vexrt::String* text) override \
        { \
            VexalEngine::Vector v{}; \
            keypaths::ParseVector(text, &v.x, Count); \
            return v; \
        } \
        int32_t Compare(VexalEngine::Vector a, VexalEngine::Vector b) override { return keypaths::CompareVector(&a.x, &b.x, Count); } \
    };
#define VX_MEMBERS_Vector2DictionaryKeyPathProvider(F, S, M, X) \
    M(".ctor", &Vector2DictionaryKeyPathProvider::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_MEMBERS_Vector3DictionaryKeyPathProvider(F, S, M, X) \
    M(".ctor", &Vector3DictionaryKeyPathProvider::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
#define VX_MEMBERS_Vector4DictionaryKeyPathProvider(F, S, M, X) \
    M(".ctor", &Vector4DictionaryKeyPathProvider::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
VX_DECLARE_VECTOR_KEY_PATH_PROVIDER(Vector2DictionaryKeyPathProvider, Vector2, 2)
VX_DECLARE_VECTOR_KEY_PATH_PROVIDER(Vector3DictionaryKeyPathProvider, Vector3, 3)
VX_DECLARE_VECTOR_KEY_PATH_PROVIDER(Vector4DictionaryKeyPathProvider, Vector4, 4)

using TemporaryKeyMap = vexrt::Dictionary<vexrt::Object*, vexrt::String*>;
using TemporaryObjectMap = vexrt::Dictionary<vexrt::String*, vexrt::Object*>;

#define VX_MEMBERS_DictionaryKeyPaths(F, S, M, X) \
    S(TemporaryKeyMap*, s_TemporaryKeysByObject, vexrt::FieldAttr::Private) \
    S(TemporaryObjectMap*, s_ObjectsByTemporaryKey, vexrt::FieldAttr::Private) \
    S(int64_t, s_TemporaryKeyCounter, vexrt::FieldAttr::Private)
// Not thread-safe: callers use it from one thread at a time.
class DictionaryKeyPaths : public vexrt::Object
{
    VX_CLASS(DictionaryKeyPaths, vexrt::Object, "Parvex.Serialization", "DictionaryKeyPaths", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract | vexrt::TypeAttr::Sealed)
    // A null key: ArgumentNullException; a provider's empty or ill-formed text: ArgumentException.
    static vexrt::String* KeyToPathText(vexrt::Object* key);
    // The expected type matters only for enumeration keys. Ill-formed texts: ArgumentException;
    // numbers that do not parse or fit: the number parser's errors.
    static vexrt::Object* PathTextToKey(vexrt::String* text, vexrt::Class* expectedType);
    static bool IsSupportedKeyType(vexrt::Class* type);
    // The built-in key types, then the providers' in the order they were registered.
    static std::vector<vexrt::Class*> PathKeyTypes();
    // The provider registered for exactly this key type, or null.
    static vexrt::Object* ProviderFor(vexrt::Class* keyType);
};

enum class KeyOrdering
{
    Provider,
    Comparable,
    EngineObjectName,
    KeyText,
};
// The ordering DictionaryKeyComparer<T> takes for a key type, chosen once.
KeyOrdering ChooseKeyOrdering(vexrt::Class* keyType);
// Engine objects: null and destroyed ones equal, after every live one; live ones by name.
int32_t CompareEngineObjects(vexrt::Object* x, vexrt::Object* y);
// By key text; a null key: ArgumentNullException.
int32_t CompareKeyTexts(vexrt::Object* x, vexrt::Object* y);

VX_GENERIC_DEFINITION(KeyTextComparerDefinition, "Parvex.Serialization", "KeyTextComparer`1", kSerializerImage, vexrt::TypeAttr::Public)
// Orders keys by their key texts.
template <class T>
class KeyTextComparer : public vexrt::Comparer<T>
{
public:
#define VX_MEMBERS_KeyTextComparer(F, S, M, X) X(vexrt::GenericInstanceOf<&KeyTextComparerDefinition, T>)
    VX_CLASS(KeyTextComparer, vexrt::Comparer<T>, "Parvex.Serialization", "KeyTextComparer`1", kSerializerImage, vexrt::TypeAttr::Public)
    int32_t Compare(T a, T b) override { return CompareKeyTexts(ToObject(a), ToObject(b)); }
};

VX_GENERIC_DEFINITION(EngineObjectKeyComparerDefinition, "Parvex.Serialization", "EngineObjectKeyComparer`1", kSerializerImage,
                      vexrt::TypeAttr::Public)
template <class T>
class EngineObjectKeyComparer : public vexrt::Comparer<T>
{
public:
#define VX_MEMBERS_EngineObjectKeyComparer(F, S, M, X) X(vexrt::GenericInstanceOf<&EngineObjectKeyComparerDefinition, T>)
    VX_CLASS(EngineObjectKeyComparer, vexrt::Comparer<T>, "Parvex.Serialization", "EngineObjectKeyComparer`1", kSerializerImage,
             vexrt::TypeAttr::Public)
    int32_t Compare(T a, T b) override { return CompareEngineObjects(ToObject(a), ToObject(b)); }
};

VX_GENERIC_DEFINITION(DictionaryKeyComparerDefinition, "Parvex.Serialization", "DictionaryKeyComparer`1", kSerializerImage, vexrt::TypeAttr::Public)
// The ordering of dictionary keys of T; providers must be registered before its first use.
template <class T>
class DictionaryKeyComparer : public vexrt::Comparer<T>
{
public:
#define VX_MEMBERS_DictionaryKeyComparer(F, S, M, X) \
    F(vexrt::Object*, m_Comparer, vexrt::FieldAttr::Private) \
    F(int32_t, m_Ordering, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&DictionaryKeyComparerDefinition, T>)
    VX_CLASS(DictionaryKeyComparer, vexrt::Comparer<T>, "Parvex.Serialization", "DictionaryKeyComparer`1", kSerializerImage, vexrt::TypeAttr::Public)

    static DictionaryKeyComparer* Default()
    {
        if (!s_Default)
        {
            auto* made = vexrt::New<DictionaryKeyComparer>();
            made->Choose();
            s_Default = made;
        }
        return s_Default;
    }
    int32_t Compare(T a, T b) override
    {
        if (Ordering() == KeyOrdering::Provider)
            return IKeyPathProviderOf<T>::Compare(m_Comparer, a, b);
        return static_cast<vexrt::Comparer<T>*>(m_Comparer)->Compare(a, b);
    }
    KeyOrdering Ordering() const { return KeyOrdering(m_Ordering); }

private:
    static inline DictionaryKeyComparer* s_Default = nullptr; // static data: the collector sees it

    void Choose()
    {
        m_Ordering = int32_t(ChooseKeyOrdering(vexrt::ClassOf<T>()));
        switch (Ordering())
        {
            case KeyOrdering::Provider:
                m_Comparer = DictionaryKeyPaths::ProviderFor(vexrt::ClassOf<T>());
                if (!vexrt::IsSubclassOf(m_Comparer->GetClass(), vexrt::ClassOf<IKeyPathProviderOf<T>>()))
                    vexrt::RaiseInvalidCast();
                break;
            case KeyOrdering::Comparable: m_Comparer = vexrt::Comparer<T>::Default(); break;
            case KeyOrdering::EngineObjectName: m_Comparer = vexrt::New<EngineObjectKeyComparer<T>>(); break;
            case KeyOrdering::KeyText: m_Comparer = vexrt::New<KeyTextComparer<T>>(); break;
        }
    }
};

} // namespace Parvex::Serialization

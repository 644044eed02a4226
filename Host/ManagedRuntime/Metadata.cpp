#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#include "Host/ManagedRuntime/Metadata.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "Host/ManagedRuntime/Exceptions.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{
void AddValueInterfaces(); // CoreLib/GenericInterfaces.cpp

namespace corlib
{
Class Void, Boolean, Char, SByte, Byte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Single, Double, IntPtr, UIntPtr, ValueType, Enum;
}

namespace
{
using namespace internal;

struct ImageRecord
{
    Image image;
    TextMap<Class*> classes; // top-level classes by namespace + '\1' + name
};

struct Registry
{
    std::recursive_mutex mutex;
    TextMap<ImageRecord*> images;
    Vector<Class*> classes;
    // The listed classes of each declaring type, in the order they were listed.
    Map<const Class*, Vector<Class*>, std::hash<const Class*>> nestedTypes;
    Vector<Class*> genericInstances;
    Vector<Class*> multiRankArrays;
    bool corlibDescribed = false;
    // Look-ups by name build their keys here, under the mutex: start-up resolves thousands of
    // classes by name, and a fresh key for each would allocate twice per look-up.
    Text lookupKey;
};

Registry& GetRegistry()
{
    // Never destroyed: finalizers and other threads may look classes up during exit.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

Text ClassKey(const char* namespaze, const char* name)
{
    Text key(namespaze ? namespaze : "");
    key += '\1';
    key += name;
    return key;
}

template <class T>
T* GrowArray(T* items, uint32_t count)
{
    // Records are appended one at a time while a class is described; doubling keeps it linear.
    if ((count & (count - 1)) != 0 && count != 0)
        return items;
    uint32_t capacity = count == 0 ? 4 : count * 2;
    T* grown = static_cast<T*>(std::calloc(capacity, sizeof(T)));
    if (!grown)
        throw std::bad_alloc();
    for (uint32_t i = 0; i < count; ++i)
        new (&grown[i]) T(items[i]);
    std::free(items);
    return grown;
}
} // namespace

namespace internal
{
void* PermanentAlloc(size_t size)
{
    void* p = std::calloc(1, size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

const char* PermanentString(const char* text)
{
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(PermanentAlloc(n + 1));
    std::memcpy(copy, text, n);
    return copy;
}
} // namespace internal

namespace
{
void DescribeCorlib();
// Describes the linked classes the first time a look-up could need one of them; false when
// that was done before (or is under way), so a miss stays a miss.
bool DescribePendingLinks();
} // namespace

Class* DescribeClass(Class* klass, void (*describe)(ClassBuilder&))
{
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // Value types judge their blittability from their fields' records: the primitives come first.
    if (!r.corlibDescribed)
    {
        r.corlibDescribed = true;
        DescribeCorlib();
    }
    if (klass->described.load(std::memory_order_relaxed) || klass->describing)
        return klass;
    klass->describing = true;
    ClassBuilder builder(klass);
    describe(builder);
    builder.Finish();
    klass->describing = false;
    return klass;
}

Image* GetOrCreateImage(const char* assemblyName)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    auto it = r.images.find(Text(assemblyName));
    if (it != r.images.end())
        return &it->second->image;
    auto* record = new (PermanentAlloc(sizeof(ImageRecord))) ImageRecord();
    record->image.assemblyName = PermanentString(assemblyName);
    // The name without folder and extension, as script assets store it.
    const char* base = std::strrchr(assemblyName, '/');
    base = base ? base + 1 : assemblyName;
    Text stem(base);
    size_t dot = stem.rfind('.');
    if (dot != Text::npos)
        stem.resize(dot);
    record->image.name = PermanentString(stem.c_str());
    r.images.emplace(Text(assemblyName), record);
    return &record->image;
}

Image* FindImage(const char* assemblyName)
{
    if (!assemblyName)
        return nullptr;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    auto it = r.images.find(Text(assemblyName));
    if (it == r.images.end() && DescribePendingLinks())
        it = r.images.find(Text(assemblyName));
    return it == r.images.end() ? nullptr : &it->second->image;
}

Image* CorlibImage()
{
    static Image* image = GetOrCreateImage("mscorlib.dll");
    return image;
}

Class* ClassFromName(const Image* image, const char* namespaze, const char* name)
{
    if (!image || !name)
        return nullptr;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    for (;;)
    {
        r.lookupKey.assign(image->assemblyName);
        auto it = r.images.find(r.lookupKey);
        if (it != r.images.end())
        {
            r.lookupKey.assign(namespaze ? namespaze : "");
            r.lookupKey += '\1';
            r.lookupKey += name;
            auto found = it->second->classes.find(r.lookupKey);
            if (found != it->second->classes.end())
                return found->second;
        }
        if (!DescribePendingLinks())
            return nullptr;
    }
}

void ForEachClass(void (*visit)(Class*, void*), void* userData)
{
    Registry& r = GetRegistry();
    Vector<Class*> snapshot;
    {
        std::lock_guard<std::recursive_mutex> lock(r.mutex);
        DescribePendingLinks();
        snapshot = r.classes;
    }
    for (Class* c : snapshot)
        visit(c, userData);
}

uint32_t GetNestedTypes(const Class* klass, Class** out, uint32_t capacity)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    DescribePendingLinks();
    auto it = r.nestedTypes.find(klass);
    if (it == r.nestedTypes.end())
        return 0;
    const Vector<Class*>& nested = it->second;
    for (uint32_t i = 0; i < nested.size() && i < capacity; ++i)
        out[i] = nested[i];
    return uint32_t(nested.size());
}

// ---- Builder ----
void ClassBuilder::BeginRaw(const char* namespaze, const char* name, const char* assembly, uint32_t typeFlags, uint32_t kind,
                            Class* parent, uint32_t instanceSize, uint8_t typeCode, Object* (*construct)(void*), bool hasFinalizer)
{
    Class* c = m_Class;
    c->name = name;
    c->namespaze = namespaze ? namespaze : "";
    c->assemblyName = assembly;
    c->image = GetOrCreateImage(assembly);
    c->typeFlags = typeFlags;
    c->kind = kind;
    c->parent = parent;
    c->instanceSize = instanceSize;
    c->typeCode = typeCode;
    c->construct = construct;
    c->hasFinalizer = hasFinalizer;
    c->byval = TypeRef{c, false, false};
}

void ClassBuilder::AddField(const char* name, TypeRef type, uint32_t offset, uint16_t flags, void* staticAddress, int64_t constant)
{
    Class* c = m_Class;
    c->fields = GrowArray(c->fields, c->fieldCount);
    FieldInfo& f = c->fields[c->fieldCount++];
    f.name = name;
    f.parent = c;
    f.type = type;
    f.offset = offset;
    f.flags = flags;
    f.staticAddress = staticAddress;
    f.constant = constant;
}

void ClassBuilder::AddMethod(const char* name, uint16_t flags, uint32_t paramCount, const TypeRef* params, TypeRef returnType, Invoker invoker,
                             uint16_t resultSize, ValueInvoker valueInvoker)
{
    Class* c = m_Class;
    c->methods = GrowArray(c->methods, c->methodCount);
    MethodInfo& m = c->methods[c->methodCount++];
    m.name = name;
    m.klass = c;
    m.flags = flags;
    m.paramCount = uint16_t(paramCount);
    m.params = params;
    m.returnType = returnType;
    m.invoker = invoker;
    m.resultSize = resultSize;
    m.valueReceiver = c->IsValueType();
    // Callers test one field: the value route never unboxes a receiver (describing leaves it out
    // for results wider than a slot).
    m.valueInvoker = m.valueReceiver ? nullptr : valueInvoker;
}

namespace
{
template <class Owner>
void AppendAttribute(Owner& owner, Class* attribute)
{
    auto* grown = static_cast<AttributeInfo*>(PermanentAlloc(sizeof(AttributeInfo) * (owner.attributeCount + 1)));
    for (uint32_t i = 0; i < owner.attributeCount; ++i)
        grown[i] = owner.attributes[i];
    grown[owner.attributeCount].klass = attribute;
    std::free(const_cast<void*>(static_cast<const void*>(owner.attributes))); // described once, before any reader
    owner.attributes = grown;
    owner.attributeCount++;
}
} // namespace

void ClassBuilder::AddInterface(Class* iface, const void* table)
{
    Class* c = m_Class;
    c->interfaces = GrowArray(c->interfaces, c->interfaceCount);
    c->interfaces[c->interfaceCount++] = InterfaceImpl{iface, table};
}

void ClassBuilder::AddAttribute(Class* attribute) { AppendAttribute(*m_Class, attribute); }

void ClassBuilder::AddMethodAttribute(Class* attribute)
{
    if (m_Class->methodCount)
        AppendAttribute(m_Class->methods[m_Class->methodCount - 1], attribute);
}

void ClassBuilder::AddFieldAttribute(Class* attribute)
{
    if (m_Class->fieldCount)
        AppendAttribute(m_Class->fields[m_Class->fieldCount - 1], attribute);
}

void ClassBuilder::SetDeclaringType(Class* outer) { m_Class->declaringType = outer; }

void ClassBuilder::SetGenericInstance(Class* definition, Class* const* args, uint32_t count)
{
    m_Class->kind |= kKindGenericInstance;
    m_Class->genericDefinition = definition;
    m_Class->genericArgs = args;
    m_Class->genericArgCount = count;
}

void ClassBuilder::SetGenericParameters(std::initializer_list<const char*> names)
{
    Class* c = m_Class;
    uint32_t count = uint32_t(names.size());
    if (count == 0)
        if (const char* tick = c->name ? std::strchr(c->name, '`') : nullptr)
            count = uint32_t(std::strtoul(tick + 1, nullptr, 10));
    if (count == 0)
        return;
    auto** params = static_cast<Class**>(PermanentAlloc(sizeof(Class*) * count));
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* name = nullptr;
        if (names.size())
            name = names.begin()[i];
        else if (count == 1)
            name = "T";
        else
        {
            char text[16];
            std::snprintf(text, sizeof text, "T%u", unsigned(i + 1));
            name = PermanentString(text);
        }
        // Never listed among the classes: a parameter is reached only through its definition.
        auto* p = new (PermanentAlloc(sizeof(Class))) Class();
        p->name = name;
        p->namespaze = c->namespaze;
        p->assemblyName = c->assemblyName;
        p->image = c->image;
        p->typeFlags = TypeAttr::Public;
        p->kind = kKindGenericParameter;
        p->parent = &Object::s_Class;
        p->declaringType = c;
        p->typeCode = ElementType::Var;
        p->genericParamPosition = uint16_t(i);
        p->byval = TypeRef{p, false, false};
        p->described.store(true, std::memory_order_release);
        params[i] = p;
    }
    c->genericArgs = params;
    c->genericArgCount = count;
}

Class* ClassBuilder::GenericParameter(uint32_t position) const
{
    return m_Class->IsGenericDefinition() && position < m_Class->genericArgCount ? m_Class->genericArgs[position] : nullptr;
}

void ClassBuilder::SetParameterConstraints(uint32_t position, uint16_t flags, std::initializer_list<Class*> constraints)
{
    Class* p = GenericParameter(position);
    if (!p)
        return;
    p->genericParamFlags = flags;
    auto** list = static_cast<Class**>(PermanentAlloc(sizeof(Class*) * (constraints.size() + 1)));
    uint32_t n = 0;
    for (Class* k : constraints)
        list[n++] = k;
    p->constraints = list;
    p->constraintCount = n;
}

namespace
{
// What an array class takes from its element class.
void FillArrayClassFromElement(Class* array)
{
    const Class* element = array->elementClass;
    Text name(element->name ? element->name : "");
    name += "[]";
    // Filled again once the element is described: a name made from the blank record goes.
    if (!array->name || std::strcmp(array->name, name.c_str()) != 0)
    {
        std::free(const_cast<char*>(array->name));
        array->name = PermanentString(name.c_str());
    }
    array->namespaze = element->namespaze ? element->namespaze : "";
    array->assemblyName = element->assemblyName ? element->assemblyName : "mscorlib.dll";
    array->elementSize = element->ArrayElementSize();
    array->image = element->image;
}
} // namespace

void ClassBuilder::Finish()
{
    Class* c = m_Class;
    // A value type is blittable when all its instance fields are.
    if (c->IsValueType() && !c->IsEnum() && !(c->kind & kKindPrimitive))
        for (uint32_t i = 0; i < c->fieldCount; ++i)
        {
            const FieldInfo& f = c->fields[i];
            Class* t = f.type.klass;
            if (!(f.flags & FieldAttr::Static) && (!t || !t->IsValueType() || !(t->kind & kKindBlittable)))
                c->kind &= ~kKindBlittable;
        }
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // A field of type T[] may have made the array class before T itself was described; its
    // element size and name were taken from a blank record.
    for (Class* a = c->arrayClass.load(std::memory_order_acquire); a; a = a->arrayClass.load(std::memory_order_acquire))
        FillArrayClassFromElement(a);
    r.classes.push_back(c);
    // Declaring types are set while a class is described, never after.
    if (c->declaringType)
        r.nestedTypes[c->declaringType].push_back(c);
    if (c->IsGenericInstance())
        r.genericInstances.push_back(c);
    else if (!c->declaringType && c->image && !c->IsArray())
    {
        auto it = r.images.find(Text(c->image->assemblyName));
        it->second->classes.emplace(ClassKey(c->namespaze, c->name), c);
    }
    c->described.store(true, std::memory_order_release);
}

// ---- Core-library records without a C++ class ----
namespace
{
void DescribePrimitive(Class* c, const char* name, uint32_t size, uint8_t code)
{
    ClassBuilder b(c);
    b.BeginRaw("System", name, "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable,
               kKindValueType | kKindPrimitive | kKindBlittable, &corlib::ValueType, size + uint32_t(sizeof(Object)), code, nullptr, false);
    b.Finish();
}

void DescribeCorlib()
{
    ClassBuilder vt(&corlib::ValueType);
    vt.BeginRaw("System", "ValueType", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable, 0,
                &Object::s_Class, sizeof(Object), ElementType::Class, nullptr, false);
    vt.Finish();
    ClassBuilder en(&corlib::Enum);
    en.BeginRaw("System", "Enum", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable, 0,
                &corlib::ValueType, sizeof(Object), ElementType::Class, nullptr, false);
    en.Finish();
    DescribePrimitive(&corlib::Void, "Void", 0, ElementType::Void);
    DescribePrimitive(&corlib::Boolean, "Boolean", 1, ElementType::Boolean);
    DescribePrimitive(&corlib::Char, "Char", 2, ElementType::Char);
    DescribePrimitive(&corlib::SByte, "SByte", 1, ElementType::I1);
    DescribePrimitive(&corlib::Byte, "Byte", 1, ElementType::U1);
    DescribePrimitive(&corlib::Int16, "Int16", 2, ElementType::I2);
    DescribePrimitive(&corlib::UInt16, "UInt16", 2, ElementType::U2);
    DescribePrimitive(&corlib::Int32, "Int32", 4, ElementType::I4);
    DescribePrimitive(&corlib::UInt32, "UInt32", 4, ElementType::U4);
    DescribePrimitive(&corlib::Int64, "Int64", 8, ElementType::I8);
    DescribePrimitive(&corlib::UInt64, "UInt64", 8, ElementType::U8);
    DescribePrimitive(&corlib::Single, "Single", 4, ElementType::R4);
    DescribePrimitive(&corlib::Double, "Double", 8, ElementType::R8);
    DescribePrimitive(&corlib::IntPtr, "IntPtr", 8, ElementType::I);
    DescribePrimitive(&corlib::UIntPtr, "UIntPtr", 8, ElementType::U);
    DescribeClass(&Object::s_Class, &Object::VxDescribe);
    DescribeClass(&String::s_Class, &String::VxDescribe);
    DescribeClass(&Array::s_Class, &Array::VxDescribe);
    AddValueInterfaces();
}
} // namespace

void Object::VxDescribe(ClassBuilder& b)
{
    b.BeginRaw("System", "Object", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable, 0, nullptr, sizeof(Object),
               ElementType::Object, &detail::Construct<Object>, false);
}

void String::VxDescribe(ClassBuilder& b)
{
    b.BeginRaw("System", "String", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable, 0,
               ClassOf<Object>(), offsetof(String, m_FirstChar), ElementType::String, nullptr, false);
    b.AddField("m_stringLength", TypeRef{&corlib::Int32}, offsetof(String, m_Length), FieldAttr::Private, nullptr, 0);
    b.AddField("m_firstChar", TypeRef{&corlib::Char}, offsetof(String, m_FirstChar), FieldAttr::Private, nullptr, 0);
}

void Array::VxDescribe(ClassBuilder& b)
{
    b.BeginRaw("System", "Array", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable, 0,
               ClassOf<Object>(), sizeof(Array), ElementType::Class, nullptr, false);
}

// ---- Queries ----
bool HasParent(const Class* klass, const Class* other)
{
    for (const Class* c = klass; c; c = c->parent)
        if (c == other)
            return true;
    return false;
}

bool IsSubclassOf(const Class* klass, const Class* other, bool checkInterfaces)
{
    if (!klass || !other)
        return false;
    // No class has an interface among its bases, so the interface lists alone answer.
    if (checkInterfaces && (other->kind & kKindInterface) != 0)
        return klass == other || FindInterfaceTable(klass, other) != nullptr;
    if (HasParent(klass, other))
        return true;
    if (checkInterfaces && other->IsInterface())
        return FindInterfaceTable(klass, other) != nullptr || klass == other;
    return false;
}

namespace
{
uint64_t InterfaceFilterBit(const Class* iface)
{
    const uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(iface)) >> 4) * 0x9E3779B97F4A7C15ull;
    return uint64_t(1) << (mixed >> 58); // bit 0 doubles as the made mark: those always walk
}

uint64_t InterfaceFilterOf(const Class* klass)
{
    uint64_t filter = klass->interfaceFilter.load(std::memory_order_relaxed);
    if (filter != 0)
        return filter;
    filter = 1;
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->interfaceCount; ++i)
            filter |= InterfaceFilterBit(c->interfaces[i].iface);
    // A record still being described may gain interfaces: keep only a complete one's filter.
    if (klass->described.load(std::memory_order_acquire))
        klass->interfaceFilter.store(filter, std::memory_order_relaxed);
    return filter;
}
} // namespace

const void* FindInterfaceTable(const Class* klass, const Class* iface)
{
    if (!klass)
        return nullptr;
    // Most calls name an interface of the object's own class: those need no filter.
    for (uint32_t i = 0; i < klass->interfaceCount; ++i)
        if (klass->interfaces[i].iface == iface)
            return klass->interfaces[i].table;
    if ((InterfaceFilterOf(klass) & InterfaceFilterBit(iface)) == 0)
        return nullptr;
    for (const Class* c = klass->parent; c; c = c->parent)
        for (uint32_t i = 0; i < c->interfaceCount; ++i)
            if (c->interfaces[i].iface == iface)
                return c->interfaces[i].table;
    return nullptr;
}

namespace
{
bool HasAttributeIn(const AttributeInfo* attributes, uint32_t count, const Class* attribute)
{
    for (uint32_t i = 0; i < count; ++i)
        if (HasParent(attributes[i].klass, attribute))
            return true;
    return false;
}
} // namespace

bool HasAttribute(const Class* k, const Class* a) { return k && HasAttributeIn(k->attributes, k->attributeCount, a); }
bool HasAttribute(const FieldInfo* f, const Class* a) { return f && HasAttributeIn(f->attributes, f->attributeCount, a); }
bool HasAttribute(const MethodInfo* m, const Class* a) { return m && HasAttributeIn(m->attributes, m->attributeCount, a); }

FieldInfo* FindField(const Class* klass, const char* name)
{
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->fieldCount; ++i)
            if (std::strcmp(c->fields[i].name, name) == 0)
                return &c->fields[i];
    return nullptr;
}

const MethodInfo* FindMethod(const Class* klass, const char* name, int paramCount)
{
    if (!klass)
        return nullptr;
    for (uint32_t i = 0; i < klass->methodCount; ++i)
    {
        const MethodInfo& m = klass->methods[i];
        if (std::strcmp(m.name, name) == 0 && (paramCount < 0 || m.paramCount == paramCount))
            return &m;
    }
    return nullptr;
}

namespace
{
bool SameParameters(const MethodInfo& a, const MethodInfo& b)
{
    if (a.paramCount != b.paramCount)
        return false;
    for (uint32_t i = 0; i < a.paramCount; ++i)
        if (a.params[i].klass != b.params[i].klass || a.params[i].byRef != b.params[i].byRef)
            return false;
    return true;
}
} // namespace

const MethodInfo* GetVirtualMethod(const Object* object, const MethodInfo* method)
{
    if (!object || !method || !(method->flags & MethodAttr::Virtual))
        return method;
    for (const Class* c = object->GetClass(); c && c != method->klass; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const MethodInfo& m = c->methods[i];
            if ((m.flags & MethodAttr::Virtual) && std::strcmp(m.name, method->name) == 0 && SameParameters(m, *method))
                return &m;
        }
    return method;
}

Class* ArrayClassOf(Class* element)
{
    if (!element)
        return nullptr;
    if (Class* existing = element->arrayClass.load(std::memory_order_acquire))
        return existing;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (Class* existing = element->arrayClass.load(std::memory_order_acquire))
        return existing;
    auto* c = new (PermanentAlloc(sizeof(Class))) Class();
    ClassBuilder b(c);
    b.BeginRaw(element->namespaze, nullptr, element->assemblyName ? element->assemblyName : "mscorlib.dll",
               TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable, kKindArray, &Array::s_Class, sizeof(Array),
               ElementType::SzArray, nullptr, false);
    c->elementClass = element;
    c->arrayRank = 1;
    FillArrayClassFromElement(c);
    b.Finish();
    element->arrayClass.store(c, std::memory_order_release);
    return c;
}

Class* ArrayClassOf(Class* element, uint32_t rank)
{
    if (!element || rank <= 1)
        return ArrayClassOf(element);
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    for (Class* c : r.multiRankArrays)
        if (c->elementClass == element && c->arrayRank == rank)
            return c;
    auto* c = new (PermanentAlloc(sizeof(Class))) Class();
    Text name(element->name ? element->name : "");
    name += '[';
    name.append(rank - 1, ',');
    name += ']';
    ClassBuilder b(c);
    b.BeginRaw(element->namespaze, PermanentString(name.c_str()), element->assemblyName ? element->assemblyName : "mscorlib.dll",
               TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable, kKindArray, &Array::s_Class, sizeof(Array), ElementType::Array,
               nullptr, false);
    c->elementClass = element;
    c->arrayRank = uint8_t(rank);
    c->elementSize = element->ArrayElementSize();
    c->described.store(true, std::memory_order_release);
    r.multiRankArrays.push_back(c);
    return c;
}

namespace
{
// A pointer or by-reference record over an element: it names a type, nothing is made of it.
Class* DerivedTypeOf(Class* element, std::atomic<Class*>& slot, uint32_t kind, const char* suffix, uint8_t code)
{
    if (!element)
        return nullptr;
    if (Class* existing = slot.load(std::memory_order_acquire))
        return existing;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (Class* existing = slot.load(std::memory_order_acquire))
        return existing;
    auto* c = new (PermanentAlloc(sizeof(Class))) Class();
    Text name(element->name ? element->name : "");
    name += suffix;
    ClassBuilder b(c);
    b.BeginRaw(element->namespaze, PermanentString(name.c_str()), element->assemblyName ? element->assemblyName : "mscorlib.dll",
               TypeAttr::Public, kind, nullptr, sizeof(void*), code, nullptr, false);
    c->elementClass = element;
    c->described.store(true, std::memory_order_release);
    slot.store(c, std::memory_order_release);
    return c;
}
} // namespace

Class* PointerClassOf(Class* element) { return element ? DerivedTypeOf(element, element->pointerClass, kKindPointer, "*", ElementType::Ptr) : nullptr; }
Class* ByRefClassOf(Class* element) { return element ? DerivedTypeOf(element, element->byRefClass, kKindByRef, "&", ElementType::ByRef) : nullptr; }

namespace
{
void AppendTypeName(Text& out, const Class* c)
{
    if (!c)
        return;
    if (c->IsArray())
    {
        AppendTypeName(out, c->elementClass);
        out += "[]";
        return;
    }
    if (c->declaringType)
    {
        AppendTypeName(out, c->declaringType);
        out += '/';
    }
    else if (c->namespaze && *c->namespaze)
    {
        out += c->namespaze;
        out += '.';
    }
    out += c->name;
    if (c->IsGenericInstance())
    {
        out += '<';
        for (uint32_t i = 0; i < c->genericArgCount; ++i)
        {
            if (i)
                out += ',';
            AppendTypeName(out, c->genericArgs[i]);
        }
        out += '>';
    }
}
} // namespace

char* TypeName(const TypeRef& type)
{
    Text name;
    AppendTypeName(name, type.klass);
    if (type.byRef)
        name += '&';
    char* out = static_cast<char*>(std::malloc(name.size() + 1));
    if (out)
        std::memcpy(out, name.c_str(), name.size() + 1);
    return out;
}

// System.Type objects: one per class, never collected, so the class record may point at it.
#define VX_MEMBERS_RuntimeType(F, S, M, X) F(void*, m_Type, FieldAttr::Private)
class RuntimeType : public Object
{
    VX_CLASS(RuntimeType, Object, "System", "Type", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
};

Object* TypeObjectOf(Class* klass)
{
    if (!klass)
        return nullptr;
    // Made once and never replaced, so a made one needs no lock.
    if (Object* made = __atomic_load_n(&klass->typeObject, __ATOMIC_ACQUIRE))
        return made;
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (!klass->typeObject)
    {
        internal::EnsureCollector();
        void* memory = GC_MALLOC_UNCOLLECTABLE(sizeof(RuntimeType));
        if (!memory)
            throw std::bad_alloc();
        auto* type = new (memory) RuntimeType();
        type->m_Class = ClassOf<RuntimeType>();
        type->m_Type = klass;
        __atomic_store_n(&klass->typeObject, static_cast<Object*>(type), __ATOMIC_RELEASE);
    }
    return klass->typeObject;
}

Class* ClassFromTypeObject(const Object* typeObject)
{
    // Every type object TypeObjectOf makes is exactly a RuntimeType: the walk is for the rest.
    if (!typeObject || (typeObject->GetClass() != ClassOf<RuntimeType>() && !IsSubclassOf(typeObject->GetClass(), ClassOf<RuntimeType>())))
        return nullptr;
    return static_cast<Class*>(static_cast<const RuntimeType*>(typeObject)->m_Type);
}

// ---- Generic instances ----
void RegisterGenericInstance(Class* instance)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.genericInstances.push_back(instance);
}

Class* FindGenericInstance(const Class* definition, Class* const* args, uint32_t count)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // A compiled instance not described yet must be found, not made a second time.
    do
    {
        for (Class* c : r.genericInstances)
        {
            if (c->genericDefinition != definition || c->genericArgCount != count)
                continue;
            bool same = true;
            for (uint32_t i = 0; i < count && same; ++i)
                same = c->genericArgs[i] == args[i];
            if (same)
                return c;
        }
    } while (DescribePendingLinks());
    return nullptr;
}

namespace
{
// Constant-initialised, so links made while other units initialise find it ready.
const ClassLink* s_ClassLinks = nullptr;
} // namespace

ClassLink::ClassLink(Class* k, void (*d)(ClassBuilder&)) : klass(k), describe(d), next(s_ClassLinks)
{
    s_ClassLinks = this;
}

void DescribeLinkedClasses()
{
    for (const ClassLink* link = s_ClassLinks; link; link = link->next)
        DescribeOnce(link->klass, link->describe);
}

namespace
{
// Under the registry's mutex. Classes the run names are described as it names them (ClassOf);
// the rest only when a look-up by name, a walk of every class or a generic instance's search
// could otherwise miss one.
bool s_LinksDescribed = false;

bool DescribePendingLinks()
{
    if (s_LinksDescribed)
        return false;
    s_LinksDescribed = true;
    DescribeLinkedClasses();
    return true;
}
} // namespace

bool IsFullyConstructedType(const Class* type)
{
    if (!type || type->IsGenericDefinition() || type->IsGenericParameter())
        return false;
    if (type->IsArray() || type->IsPointer() || type->IsByRef())
        return IsFullyConstructedType(type->elementClass);
    if (type->IsGenericInstance())
        for (uint32_t i = 0; i < type->genericArgCount; ++i)
            if (!IsFullyConstructedType(type->genericArgs[i]))
                return false;
    return true;
}

namespace
{
Class* MakeOpenGenericType(const Class* definition, Class* const* args, uint32_t count)
{
    auto* c = new (PermanentAlloc(sizeof(Class))) Class();
    auto** copy = static_cast<Class**>(PermanentAlloc(sizeof(Class*) * count));
    for (uint32_t i = 0; i < count; ++i)
        copy[i] = args[i];
    ClassBuilder b(c);
    b.BeginRaw(definition->namespaze, definition->name, definition->assemblyName ? definition->assemblyName : "mscorlib.dll",
               definition->typeFlags, kKindGenericInstance | (definition->kind & (kKindInterface | kKindValueType)), definition->parent, 0,
               definition->typeCode, nullptr, false);
    c->declaringType = definition->declaringType;
    b.SetGenericInstance(const_cast<Class*>(definition), copy, count);
    b.Finish();
    return c;
}

const ImageAttributeLink* s_ImageAttributes = nullptr; // constant-initialised, as the class links are
} // namespace

ImageAttributeLink::ImageAttributeLink(const char* assembly, Class* (*attr)()) : assemblyName(assembly), attribute(attr), next(s_ImageAttributes)
{
    s_ImageAttributes = this;
}

const ImageAttributeLink* FirstImageAttribute() { return s_ImageAttributes; }

Class* MakeGenericType(const Class* definition, Class* const* args, uint32_t count)
{
    if (Class* c = FindGenericInstance(definition, args, count))
        return c;
    for (uint32_t i = 0; definition && i < count; ++i)
        if (!IsFullyConstructedType(args[i]))
        {
            Registry& r = GetRegistry();
            std::lock_guard<std::recursive_mutex> lock(r.mutex);
            if (Class* c = FindGenericInstance(definition, args, count))
                return c;
            return MakeOpenGenericType(definition, args, count);
        }
    Text name;
    AppendTypeName(name, definition);
    name += '[';
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i)
            name += ',';
        AppendTypeName(name, args[i]);
    }
    name += "] has no compiled instance";
    Raise<NotSupportedException>(name.c_str());
}

} // namespace vexrt

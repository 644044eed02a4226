#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Char.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{

namespace
{
std::string FullNameOf(const Class* c)
{
    char* name = TypeName(c ? c->byval : TypeRef{});
    std::string text = name ? name : "";
    std::free(name);
    // The metadata writes nesting as '/', System.Type as '+'.
    for (char& c : text)
        if (c == '/')
            c = '+';
    return text;
}

[[noreturn]] void RaiseArgument(const std::string& message, const char* paramName = nullptr)
{
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), message.c_str(), paramName));
}

// Reflection objects live as long as the metadata they describe: one per record, kept by a
// strong handle that is never freed.
template <class R, class Make>
R* Cached(const void* record, Make make)
{
    static std::mutex mutex;
    static std::unordered_map<const void*, uint32_t> handles;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = handles.find(record);
        if (it != handles.end())
            return static_cast<R*>(HandleTarget(it->second));
    }
    R* made = make();
    std::lock_guard<std::mutex> lock(mutex);
    auto [it, added] = handles.emplace(record, 0u);
    if (added)
        it->second = NewHandle(made, HandleType::Strong);
    return static_cast<R*>(HandleTarget(it->second));
}

size_t ValueSize(const Class* type)
{
    return type->IsValueType() ? type->instanceSize - sizeof(Object) : sizeof(void*);
}

// Boxes the value at address as the given type (a reference is itself).
Object* Load(Class* type, const void* address)
{
    if (type->IsValueType())
        return BoxValue(type, address);
    Object* o;
    std::memcpy(&o, address, sizeof(o));
    return o;
}

// Whether value may be stored as the type; null only as a reference.
bool Accepts(Class* type, Object* value)
{
    if (!value)
        return true;
    Class* c = value->GetClass();
    return c == type || IsSubclassOf(c, type);
}

void Store(Class* type, void* address, Object* value)
{
    if (type->IsValueType())
    {
        if (value)
            std::memcpy(address, Unbox(value), ValueSize(type));
        else
            std::memset(address, 0, ValueSize(type));
    }
    else
        std::memcpy(address, &value, sizeof(value));
}

[[noreturn]] void RaiseConversion(Object* value, Class* type)
{
    RaiseArgument("Object of type '" + FullNameOf(value->GetClass()) + "' cannot be converted to type '" + FullNameOf(type) + "'.");
}

// New instances of the attributes in the list that are attributeType or derive from it.
void CollectAttributes(const AttributeInfo* list, uint32_t count, Class* attributeType, std::vector<Class*>& out)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!attributeType || HasParent(list[i].klass, attributeType))
            out.push_back(list[i].klass);
}

ArrayOf<Object*>* Instantiate(const std::vector<Class*>& classes)
{
    auto* result = ArrayOf<Object*>::New(int32_t(classes.size()));
    for (size_t i = 0; i < classes.size(); ++i)
    {
        Exception* exc = nullptr;
        Object* o = NewObjectWithConstructor(classes[i], &exc);
        if (exc)
            Raise(exc);
        result->Elements()[i] = o;
    }
    return result;
}

bool NameMatches(const char* name, const String* wanted, bool ignoreCase)
{
    if (!wanted)
        return true;
    String* n = NewStringUTF8(name);
    return ignoreCase ? String::EqualsIgnoreCase(n, wanted) : String::Equals(n, wanted);
}

// Which members a lookup takes: the binding rules of the platform. Members of base classes
// come without private ones, and their statics only with FlattenHierarchy.
bool Admits(BindingFlags flags, bool isStatic, bool isPublic, bool isPrivate, bool inherited)
{
    if (!(flags & (isStatic ? BindingFlags::Static : BindingFlags::Instance)))
        return false;
    if (!(flags & (isPublic ? BindingFlags::Public : BindingFlags::NonPublic)))
        return false;
    if (inherited && (flags & BindingFlags::DeclaredOnly))
        return false;
    if (inherited && isPrivate)
        return false;
    if (inherited && isStatic && !(flags & BindingFlags::FlattenHierarchy))
        return false;
    return true;
}

void CheckType(Class* type)
{
    if (!type)
        RaiseArgumentNull("type");
}

template <class T>
ArrayOf<T*>* ToArray(const std::vector<T*>& items)
{
    auto* result = ArrayOf<T*>::New(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        result->Elements()[i] = items[i];
    return result;
}

// Methods of the type and, as the flags allow, its bases; an override hides what it overrides.
std::vector<const MethodInfo*> FindMethods(Class* type, BindingFlags flags, const String* name)
{
    std::vector<const MethodInfo*> found;
    bool ignoreCase = flags & BindingFlags::IgnoreCase;
    for (Class* c = type; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const MethodInfo& m = c->methods[i];
            if (std::strcmp(m.name, ".ctor") == 0 || std::strcmp(m.name, ".cctor") == 0)
                continue;
            bool isPublic = (m.flags & 0x7) == MethodAttr::Public, isPrivate = (m.flags & 0x7) == MethodAttr::Private;
            if (!Admits(flags, m.IsStatic(), isPublic, isPrivate, c != type) || !NameMatches(m.name, name, ignoreCase))
                continue;
            bool hidden = false;
            for (const MethodInfo* seen : found)
                if ((m.flags & MethodAttr::Virtual) && std::strcmp(seen->name, m.name) == 0 && seen->paramCount == m.paramCount)
                {
                    bool same = true;
                    for (uint16_t p = 0; p < m.paramCount && same; ++p)
                        same = seen->params[p].klass == m.params[p].klass;
                    hidden = hidden || same;
                }
            if (!hidden)
                found.push_back(&m);
        }
    return found;
}

Exception* WrapInvocation(Exception* inner)
{
    auto* e = CreateException(ClassOf<TargetInvocationException>(), "Exception has been thrown by the target of an invocation.");
    e->_innerException = inner;
    return e;
}
} // namespace

// ---- MemberInfo ----
bool MemberInfo::IsDefined(Class* attributeType, bool inherit)
{
    if (!attributeType)
        RaiseArgumentNull("attributeType");
    return GetCustomAttributes(attributeType, inherit)->Length() > 0;
}

// ---- Fields ----
RuntimeFieldInfo* RuntimeFieldInfo::For(const FieldInfo* field)
{
    if (!field)
        return nullptr;
    return Cached<RuntimeFieldInfo>(field, [&] {
        auto* f = New<RuntimeFieldInfo>();
        f->m_Field = const_cast<FieldInfo*>(field);
        return f;
    });
}

String* RuntimeFieldInfo::get_Name() { return NewStringUTF8(Record()->name); }

ArrayOf<Object*>* RuntimeFieldInfo::GetCustomAttributes(Class* attributeType, bool)
{
    std::vector<Class*> classes;
    CollectAttributes(Record()->attributes, Record()->attributeCount, attributeType, classes);
    return Instantiate(classes);
}

namespace
{
void* FieldAddress(const FieldInfo* f, Object* target)
{
    if (f->flags & FieldAttr::Static)
    {
        // A static field is read after its class's static constructor, as on first use.
        if (f->parent && f->parent->initState.load(std::memory_order_acquire) != 2)
            internal::RunStaticConstructor(f->parent);
        return f->staticAddress;
    }
    if (!target)
        Raise<TargetException>("Non-static field requires a target.");
    if (!IsSubclassOf(target->GetClass(), f->parent, false))
        RaiseArgument("Field '" + std::string(f->name) + "' defined on type '" + FullNameOf(f->parent) +
                      "' is not a field on the target object which is of type '" + FullNameOf(target->GetClass()) + "'.");
    return reinterpret_cast<char*>(target) + f->offset;
}
} // namespace

Object* RuntimeFieldInfo::GetValue(Object* target)
{
    const FieldInfo* f = Record();
    if (f->flags & FieldAttr::Literal)
    {
        int64_t constant = f->constant;
        return BoxValue(f->type.klass, &constant); // little-endian: the low bytes are the value
    }
    return Load(f->type.klass, FieldAddress(f, target));
}

void RuntimeFieldInfo::SetValue(Object* target, Object* value)
{
    const FieldInfo* f = Record();
    if (f->flags & FieldAttr::Literal)
        Raise<FieldAccessException>("Cannot set a constant field.");
    void* at = FieldAddress(f, target);
    if (!Accepts(f->type.klass, value))
        RaiseConversion(value, f->type.klass);
    Store(f->type.klass, at, value);
}

// ---- Methods ----
RuntimeMethodInfo* RuntimeMethodInfo::For(const MethodInfo* method)
{
    if (!method)
        return nullptr;
    return Cached<RuntimeMethodInfo>(method, [&] {
        auto* m = New<RuntimeMethodInfo>();
        m->m_Method = const_cast<MethodInfo*>(method);
        return m;
    });
}

String* RuntimeMethodInfo::get_Name() { return NewStringUTF8(Record()->name); }

ArrayOf<Object*>* RuntimeMethodInfo::GetCustomAttributes(Class* attributeType, bool)
{
    std::vector<Class*> classes;
    CollectAttributes(Record()->attributes, Record()->attributeCount, attributeType, classes);
    return Instantiate(classes);
}

Class* RuntimeMethodInfo::ParameterType(int32_t index) const
{
    if (index < 0 || index >= Record()->paramCount)
        Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Index was out of range. Must be non-negative and less than the size of the collection.", "index"));
    return Record()->params[index].klass;
}

Object* RuntimeMethodInfo::Invoke(Object* target, ArrayOf<Object*>* args)
{
    const MethodInfo* m = Record();
    int32_t count = args ? int32_t(args->Length()) : 0;
    if (count != m->paramCount)
        Raise<TargetParameterCountException>("Parameter count mismatch.");
    if (!m->IsStatic())
    {
        if (!target)
            Raise<TargetException>("Non-static method requires a target.");
        if (!IsSubclassOf(target->GetClass(), m->klass))
            Raise<TargetException>("Object does not match target type.");
    }
    // Arguments as the invoker takes them: value kinds by address, references as themselves.
    std::vector<void*> slots(static_cast<size_t>(count));
    // Zero boxes for null value-type arguments, in managed memory this stack frame keeps.
    ArrayOf<Object*>* zeros = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const TypeRef& p = m->params[i];
        Object*& arg = args->Elements()[i];
        if (!Accepts(p.klass, arg))
            RaiseConversion(arg, p.klass);
        if (p.byRef)
        {
            if (p.klass->IsValueType())
            {
                // The callee writes into a fresh box that then replaces the argument.
                arg = arg ? CloneObject(arg) : NewObject(p.klass);
                slots[size_t(i)] = Unbox(arg);
            }
            else
                slots[size_t(i)] = &arg;
        }
        else if (p.klass->IsValueType())
        {
            if (!arg)
            {
                if (!zeros)
                    zeros = ArrayOf<Object*>::New(count);
                zeros->Elements()[i] = NewObject(p.klass);
            }
            slots[size_t(i)] = Unbox(arg ? arg : zeros->Elements()[i]);
        }
        else
            slots[size_t(i)] = arg;
    }
    Exception* exc = nullptr;
    const MethodInfo* callee = m->IsStatic() ? m : GetVirtualMethod(target, m);
    Object* result = InvokeMethod(callee, m->IsStatic() ? nullptr : target, count ? slots.data() : nullptr, &exc);
    (void)zeros; // held until the call returns
    if (exc)
        Raise(WrapInvocation(exc));
    return result;
}

// ---- Properties ----
RuntimePropertyInfo* RuntimePropertyInfo::Make(Class* declaring, const char* name, const MethodInfo* getter, const MethodInfo* setter)
{
    auto* p = New<RuntimePropertyInfo>();
    p->m_Name = NewStringUTF8(name);
    p->m_Getter = const_cast<MethodInfo*>(getter);
    p->m_Setter = const_cast<MethodInfo*>(setter);
    p->m_Declaring = declaring;
    return p;
}

ArrayOf<Object*>* RuntimePropertyInfo::GetCustomAttributes(Class* attributeType, bool)
{
    const MethodInfo* m = Getter() ? Getter() : Setter();
    std::vector<Class*> classes;
    if (m)
        CollectAttributes(m->attributes, m->attributeCount, attributeType, classes);
    return Instantiate(classes);
}

Class* RuntimePropertyInfo::PropertyType() const
{
    if (Getter())
        return Getter()->returnType.klass;
    return Setter() && Setter()->paramCount ? Setter()->params[Setter()->paramCount - 1].klass : nullptr;
}

RuntimeMethodInfo* RuntimePropertyInfo::GetGetMethod(bool nonPublic) const
{
    if (!Getter() || (!nonPublic && (Getter()->flags & 0x7) != MethodAttr::Public))
        return nullptr;
    return RuntimeMethodInfo::For(Getter());
}

RuntimeMethodInfo* RuntimePropertyInfo::GetSetMethod(bool nonPublic) const
{
    if (!Setter() || (!nonPublic && (Setter()->flags & 0x7) != MethodAttr::Public))
        return nullptr;
    return RuntimeMethodInfo::For(Setter());
}

Object* RuntimePropertyInfo::GetValue(Object* target)
{
    if (!Getter())
        RaiseArgument("Property get method not found.");
    return RuntimeMethodInfo::For(Getter())->Invoke(target, nullptr);
}

void RuntimePropertyInfo::SetValue(Object* target, Object* value)
{
    if (!Setter())
        RaiseArgument("Property set method not found.");
    auto* args = ArrayOf<Object*>::New(1);
    args->Elements()[0] = value;
    RuntimeMethodInfo::For(Setter())->Invoke(target, args);
}

// ---- Type ----
namespace
{
struct NameSearch
{
    std::string namespaze;
    std::vector<std::string> path; // outer to inner
    std::string assembly;
    Class* found = nullptr;
};

bool Matches(Class* c, const NameSearch& s)
{
    const Class* k = c;
    for (size_t i = s.path.size(); i-- > 0; k = k->declaringType)
    {
        if (!k || !k->name || s.path[i] != k->name)
            return false;
        if (i > 0 && !k->declaringType)
            return false;
    }
    if (k)
        return false; // a nested class named like a top-level one
    const Class* outer = c;
    while (outer->declaringType)
        outer = outer->declaringType;
    if (s.namespaze != (outer->namespaze ? outer->namespaze : ""))
        return false;
    if (!s.assembly.empty())
    {
        std::string assembly = outer->assemblyName ? outer->assemblyName : "";
        if (assembly != s.assembly && assembly != s.assembly + ".dll")
            return false;
    }
    return true;
}
} // namespace

Class* Type::GetType(const String* name)
{
    if (!name)
        RaiseArgumentNull("typeName");
    std::string text(StringToUTF8(name, nullptr, 0), '\0');
    StringToUTF8(name, text.data(), text.size() + 1);
    NameSearch search;
    size_t comma = text.find(',');
    if (comma != std::string::npos)
    {
        search.assembly = text.substr(comma + 1);
        search.assembly.erase(0, search.assembly.find_first_not_of(' '));
        size_t end = search.assembly.find_first_of(", ");
        if (end != std::string::npos)
            search.assembly.resize(end);
        text.resize(comma);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty() || text.find('[') != std::string::npos)
        return nullptr;
    size_t plus = text.find('+');
    std::string top = text.substr(0, plus);
    size_t dot = top.rfind('.');
    search.namespaze = dot == std::string::npos ? "" : top.substr(0, dot);
    search.path.push_back(dot == std::string::npos ? top : top.substr(dot + 1));
    while (plus != std::string::npos)
    {
        size_t next = text.find('+', plus + 1);
        search.path.push_back(text.substr(plus + 1, next == std::string::npos ? std::string::npos : next - plus - 1));
        plus = next;
    }
    ForEachClass(
        [](Class* c, void* user) {
            auto* s = static_cast<NameSearch*>(user);
            if (!s->found && !c->IsArray() && Matches(c, *s))
                s->found = c;
        },
        &search);
    return search.found;
}

String* Type::Name(Class* type)
{
    CheckType(type);
    return NewStringUTF8(type->name);
}

String* Type::FullName(Class* type)
{
    CheckType(type);
    return NewStringUTF8(FullNameOf(type).c_str());
}

String* Type::Namespace(Class* type)
{
    CheckType(type);
    const Class* outer = type;
    while (outer->declaringType)
        outer = outer->declaringType;
    return outer->namespaze && *outer->namespaze ? NewStringUTF8(outer->namespaze) : nullptr;
}

bool Type::IsAssignableFrom(Class* type, Class* from)
{
    if (!type || !from)
        return false;
    if (type == from || IsSubclassOf(from, type))
        return true;
    if (type == ClassOf<Object>() && !from->IsPointer() && !from->IsByRef())
        return true; // interfaces have no base class, yet their values are objects
    // Arrays of references convert along their elements, as the platform's array covariance allows.
    if (type->IsArray() && from->IsArray() && type->arrayRank == from->arrayRank && type->elementClass && from->elementClass &&
        !from->elementClass->IsValueType())
        return IsAssignableFrom(type->elementClass, from->elementClass);
    return false;
}

Class* Type::GetGenericTypeDefinition(Class* type)
{
    CheckType(type);
    if (type->IsGenericDefinition())
        return type;
    if (!type->IsGenericInstance())
        Raise<InvalidOperationException>("This operation is only valid on generic types.");
    return type->genericDefinition;
}

ArrayOf<Object*>* Type::GetGenericArguments(Class* type)
{
    CheckType(type);
    uint32_t n = type->IsGenericInstance() || type->IsGenericDefinition() ? type->genericArgCount : 0;
    auto* result = ArrayOf<Object*>::New(int32_t(n));
    for (uint32_t i = 0; i < n; ++i)
        result->Elements()[i] = TypeObjectOf(type->genericArgs[i]);
    return result;
}

ArrayOf<Object*>* Type::GetInterfaces(Class* type)
{
    CheckType(type);
    std::vector<Class*> found;
    for (Class* c = type; c; c = c->parent)
        for (uint32_t i = 0; i < c->interfaceCount; ++i)
            if (std::find(found.begin(), found.end(), c->interfaces[i].iface) == found.end())
                found.push_back(c->interfaces[i].iface);
    auto* result = ArrayOf<Object*>::New(int32_t(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        result->Elements()[i] = TypeObjectOf(found[i]);
    return result;
}

ArrayOf<RuntimeFieldInfo*>* Type::GetFields(Class* type, BindingFlags flags)
{
    CheckType(type);
    std::vector<RuntimeFieldInfo*> found;
    for (Class* c = type; c; c = c->parent)
        for (uint32_t i = 0; i < c->fieldCount; ++i)
        {
            const FieldInfo& f = c->fields[i];
            uint16_t access = f.flags & FieldAttr::AccessMask;
            // An enum's value__ is its storage, which the platform lists as a public instance field.
            if (Admits(flags, (f.flags & FieldAttr::Static) != 0, access == FieldAttr::Public, access == FieldAttr::Private, c != type))
                found.push_back(RuntimeFieldInfo::For(&f));
        }
    return ToArray(found);
}

RuntimeFieldInfo* Type::GetField(Class* type, const String* name, BindingFlags flags)
{
    CheckType(type);
    if (!name)
        RaiseArgumentNull("name");
    for (RuntimeFieldInfo* f : *GetFields(type, flags))
        if (NameMatches(f->Record()->name, name, flags & BindingFlags::IgnoreCase))
            return f;
    return nullptr;
}

ArrayOf<RuntimeMethodInfo*>* Type::GetMethods(Class* type, BindingFlags flags)
{
    CheckType(type);
    std::vector<RuntimeMethodInfo*> found;
    for (const MethodInfo* m : FindMethods(type, flags, nullptr))
        found.push_back(RuntimeMethodInfo::For(m));
    return ToArray(found);
}

RuntimeMethodInfo* Type::GetMethod(Class* type, const String* name, BindingFlags flags)
{
    CheckType(type);
    if (!name)
        RaiseArgumentNull("name");
    std::vector<const MethodInfo*> found = FindMethods(type, flags, name);
    if (found.size() > 1)
        Raise<AmbiguousMatchException>("Ambiguous match found.");
    return found.empty() ? nullptr : RuntimeMethodInfo::For(found[0]);
}

RuntimeMethodInfo* Type::GetMethod(Class* type, const String* name, const ArrayOf<Object*>* parameterTypes, BindingFlags flags)
{
    CheckType(type);
    if (!name)
        RaiseArgumentNull("name");
    if (!parameterTypes)
        RaiseArgumentNull("types");
    for (const MethodInfo* m : FindMethods(type, flags, name))
    {
        if (m->paramCount != parameterTypes->Length())
            continue;
        bool same = true;
        for (uint16_t i = 0; i < m->paramCount && same; ++i)
            same = m->params[i].klass == ClassFromTypeObject(parameterTypes->Elements()[i]);
        if (same)
            return RuntimeMethodInfo::For(m);
    }
    return nullptr;
}

ArrayOf<RuntimePropertyInfo*>* Type::GetProperties(Class* type, BindingFlags flags)
{
    CheckType(type);
    // Accessors found by name: get_X with no parameter, set_X with one; the first (most
    // derived) pair of a name wins.
    std::vector<const MethodInfo*> methods = FindMethods(type, flags, nullptr);
    std::vector<std::string> names;
    std::vector<RuntimePropertyInfo*> found;
    for (const MethodInfo* m : methods)
    {
        bool getter = std::strncmp(m->name, "get_", 4) == 0 && m->paramCount == 0;
        bool setter = std::strncmp(m->name, "set_", 4) == 0 && m->paramCount == 1;
        if ((!getter && !setter) || m->name[4] == 0)
            continue;
        std::string name = m->name + 4;
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        const MethodInfo* get = nullptr;
        const MethodInfo* set = nullptr;
        for (const MethodInfo* other : methods)
        {
            if (std::strlen(other->name) <= 4 || name != other->name + 4)
                continue;
            if (!get && std::strncmp(other->name, "get_", 4) == 0 && other->paramCount == 0)
                get = other;
            if (!set && std::strncmp(other->name, "set_", 4) == 0 && other->paramCount == 1)
                set = other;
        }
        found.push_back(RuntimePropertyInfo::Make((get ? get : set)->klass, name.c_str(), get, set));
    }
    return ToArray(found);
}

RuntimePropertyInfo* Type::GetProperty(Class* type, const String* name, BindingFlags flags)
{
    CheckType(type);
    if (!name)
        RaiseArgumentNull("name");
    for (RuntimePropertyInfo* p : *GetProperties(type, flags))
        if (flags & BindingFlags::IgnoreCase ? String::EqualsIgnoreCase(p->get_Name(), name) : String::Equals(p->get_Name(), name))
            return p;
    return nullptr;
}

ArrayOf<Object*>* Type::GetCustomAttributes(Class* type, Class* attributeType, bool inherit)
{
    CheckType(type);
    std::vector<Class*> classes;
    for (Class* c = type; c; c = inherit ? c->parent : nullptr)
        CollectAttributes(c->attributes, c->attributeCount, attributeType, classes);
    return Instantiate(classes);
}

bool Type::IsDefined(Class* type, Class* attributeType, bool inherit)
{
    CheckType(type);
    if (!attributeType)
        RaiseArgumentNull("attributeType");
    for (Class* c = type; c; c = inherit ? c->parent : nullptr)
        if (HasAttribute(c, attributeType))
            return true;
    return false;
}

// ---- Assembly ----
namespace
{
const Image* ImageOf(const Class* c)
{
    if (c->image)
        return c->image;
    return c->assemblyName ? FindImage(c->assemblyName) : nullptr;
}

std::vector<const Image*> LoadedImages()
{
    std::vector<const Image*> images;
    ForEachClass(
        [](Class* c, void* user) {
            auto* list = static_cast<std::vector<const Image*>*>(user);
            const Image* image = ImageOf(c);
            if (image && std::find(list->begin(), list->end(), image) == list->end())
                list->push_back(image);
        },
        &images);
    return images;
}
} // namespace

Assembly* Assembly::For(const Image* image)
{
    if (!image)
        return nullptr;
    return Cached<Assembly>(image, [&] {
        auto* a = New<Assembly>();
        a->m_Image = const_cast<Image*>(image);
        return a;
    });
}

Assembly* Assembly::Of(Class* type)
{
    CheckType(type);
    const Class* outer = type;
    while (outer->declaringType)
        outer = outer->declaringType;
    return For(ImageOf(outer));
}

ArrayOf<Assembly*>* Assembly::GetLoadedAssemblies()
{
    std::vector<const Image*> images = LoadedImages();
    auto* result = ArrayOf<Assembly*>::New(int32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i)
        result->Elements()[i] = For(images[i]);
    return result;
}

String* Assembly::GetSimpleName() const
{
    return NewStringUTF8(GetImage()->name);
}

String* Assembly::get_FullName()
{
    std::string name = std::string(GetImage()->name) + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    return NewStringUTF8(name.c_str());
}

ArrayOf<Object*>* Assembly::GetTypes()
{
    struct Collect
    {
        const Image* image;
        std::vector<Class*> classes;
    } collect{GetImage(), {}};
    ForEachClass(
        [](Class* c, void* user) {
            auto* s = static_cast<Collect*>(user);
            if (!c->IsArray() && !c->IsGenericInstance() && ImageOf(c) == s->image)
                s->classes.push_back(c);
        },
        &collect);
    auto* result = ArrayOf<Object*>::New(int32_t(collect.classes.size()));
    for (size_t i = 0; i < collect.classes.size(); ++i)
        result->Elements()[i] = TypeObjectOf(collect.classes[i]);
    return result;
}

namespace
{
std::vector<Class*> ImageAttributeClasses(const Image* image, Class* attributeType)
{
    std::vector<Class*> classes;
    for (const ImageAttributeLink* link = FirstImageAttribute(); link; link = link->next)
        if (image && std::strcmp(link->assemblyName, image->assemblyName) == 0)
        {
            Class* a = link->attribute();
            if (!attributeType || IsSubclassOf(a, attributeType))
                classes.push_back(a);
        }
    std::reverse(classes.begin(), classes.end()); // links are pushed in front: declaration order
    return classes;
}
} // namespace

ArrayOf<Object*>* Assembly::GetCustomAttributes(Class* attributeType, bool)
{
    return Instantiate(ImageAttributeClasses(GetImage(), attributeType));
}

bool Assembly::IsDefined(Class* attributeType, bool)
{
    if (!attributeType)
        RaiseArgumentNull("attributeType");
    return !ImageAttributeClasses(GetImage(), attributeType).empty();
}

Class* Assembly::GetType(const String* name)
{
    if (!name)
        RaiseArgumentNull("name");
    for (int32_t i = 0; i < name->Length(); ++i)
        if (name->Chars()[i] == u',')
            return nullptr; // a name within this assembly names no other
    static const char16_t kComma[] = u", ";
    return Type::GetType(String::Concat(name, NewString(kComma, 2), NewStringUTF8(GetImage()->assemblyName)));
}

// ---- Activator ----
Object* Activator::CreateInstance(Class* type)
{
    CheckType(type);
    if (type->IsValueType())
        return NewObject(type);
    if (type->IsAbstract() || type->IsInterface() || !type->construct || type->IsGenericDefinition())
        Raise<MissingMethodException>(("Cannot create an instance of " + FullNameOf(type) + ".").c_str());
    Exception* exc = nullptr;
    Object* o = NewObjectWithConstructor(type, &exc);
    if (exc)
        Raise(WrapInvocation(exc));
    return o;
}

} // namespace vexrt

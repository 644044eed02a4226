#pragma once
// The object runtime under the host's GPU framework: reference-counted objects, strong
// references, autorelease-pool scopes, and the descriptor classes the framework bundle hands
// out by name with the properties and selectors each one answers.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace host::metal
{
class Object
{
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { m_Refs.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when the last reference goes.
    void Release()
    {
        if (m_Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t RetainCount() const { return m_Refs.load(std::memory_order_relaxed); }

    const std::string& label() const { return m_Label; }
    void setLabel(const std::string& label) { m_Label = label; }

private:
    std::atomic<int32_t> m_Refs{1};
    std::string m_Label;
};

// A strong reference. Adopt takes over a reference the caller already owns (what `new...`
// calls return); the constructor from a pointer takes a new one.
template <class T>
class Ref
{
public:
    Ref() = default;
    Ref(T* object) : m_Object(object)
    {
        if (m_Object)
            m_Object->Retain();
    }
    Ref(const Ref& other) : Ref(other.m_Object) {}
    Ref(Ref&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get()))
    {
    }
    ~Ref() { Reset(); }
    Ref& operator=(Ref other)
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }
    void Reset()
    {
        if (T* object = std::exchange(m_Object, nullptr))
            object->Release();
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.m_Object == b.m_Object; }

private:
    T* m_Object = nullptr;
};

// Hands the caller's reference to the innermost pool of this thread, which releases it when
// the scope ends; a thread without a pool releases it when the thread ends.
Object* Autorelease(Object* object);

class AutoreleasePool
{
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    // Objects waiting in the pools of this thread.
    static size_t PendingOnThisThread();

private:
    size_t m_Mark;
};

// A framework class as the bundle answers for it: its properties, the selectors its objects
// respond to, and the methods added at run time (selector -> type encoding).
class ClassInfo
{
public:
    ClassInfo(std::string name, std::set<std::string> properties, std::set<std::string> selectors)
        : m_Name(std::move(name)), m_Properties(std::move(properties)), m_Selectors(std::move(selectors))
    {
    }
    const std::string& Name() const { return m_Name; }
    bool HasProperty(const std::string& property) const { return m_Properties.count(property) != 0; }
    bool RespondsToSelector(const std::string& selector) const;
    // False when the class already answers the selector.
    bool AddMethod(const std::string& selector, const std::string& typeEncoding);
    const std::map<std::string, std::string>& AddedMethods() const { return m_Added; }
    // What a device profile takes away (systems without the property).
    void RemoveProperty(const std::string& property);

private:
    std::string m_Name;
    std::set<std::string> m_Properties;
    std::set<std::string> m_Selectors;
    std::map<std::string, std::string> m_Added;
};

// The framework bundle: one ClassInfo per descriptor class name, null for any other name.
ClassInfo* ClassNamed(const char* name);
// Puts every class back as the framework ships it (tests, and a new device profile).
void ResetClasses();
// A device profile's system: the classes lose the "Class.property" entries and the protocol
// queries answer no for the "Protocol.selector" entries.
void ApplyProfileToClasses(const std::set<std::string>& missingProperties, const std::set<std::string>& missingProtocolMethods);

// Whether a protocol (MTLTexture, MTLRenderCommandEncoder, MTLFunction, ...) declares a
// selector on the current device profile.
bool ProtocolDeclaresMethod(const char* protocol, const char* selector);
} // namespace host::metal

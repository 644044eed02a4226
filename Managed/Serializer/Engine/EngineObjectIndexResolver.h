// Engine objects met in serialized state are written as indices into a list that travels beside
// the bytes (the engine stores the list as ordinary object references); this resolver hands out
// those indices while writing and turns them back into objects while reading.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Object.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Utilities/Pools.h"

namespace Parvex::Serialization
{

using EngineObjectList = vexrt::List<VexalEngine::Object*>;
using EngineObjectIndices = vexrt::Dictionary<vexrt::Object*, int32_t>;

#define VX_MEMBERS_EngineObjectIndexResolver(F, S, M, X) \
    F(EngineObjectIndices*, m_IndexByObject, vexrt::FieldAttr::Private) \
    F(EngineObjectList*, m_Objects, vexrt::FieldAttr::Private) \
    M(".ctor", &EngineObjectIndexResolver::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<IIndexReferenceResolver>) \
    X(vexrt::Implements<ICachedValueListener>)
class EngineObjectIndexResolver : public vexrt::Object
{
    VX_CLASS(EngineObjectIndexResolver, vexrt::Object, "Parvex.Serialization", "EngineObjectIndexResolver", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // An empty list of its own.
    void Ctor();
    static EngineObjectIndexResolver* Create(EngineObjectList* objects);
    // A pooled one on the list, back in its pool (and reset) at the end of the scope.
    class Lent;

    EngineObjectList* GetReferencedObjects() const { return m_Objects; }
    // The caller's list itself (null: a new one); objects met while writing are appended to it.
    void SetReferencedObjects(EngineObjectList* objects);

    // Any engine object, destroyed ones included, gets an index (new ones at the end of the list).
    bool CanReference(vexrt::Object* value, int32_t& index);
    // An index outside the list answers false, so that damaged data is not read as a valid null.
    bool TryResolveReference(int32_t index, vexrt::Object*& value);
    void Reset();

    void OnReturnedToCache() { Reset(); }
    void OnTakenFromCache() {}
};

class EngineObjectIndexResolver::Lent
{
public:
    explicit Lent(EngineObjectList* objects);
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent();
    EngineObjectIndexResolver* Get() const { return m_Handle->Value(); }

private:
    Cache<EngineObjectIndexResolver>* m_Handle;
};

} // namespace Parvex::Serialization

#include "Managed/Serializer/Engine/EngineObjectIndexResolver.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
constexpr int32_t kInitialCapacity = 32;
}

void EngineObjectIndexResolver::Ctor()
{
    m_IndexByObject = EngineObjectIndices::Create(kInitialCapacity, New<ReferenceIdentityComparer>());
    m_Objects = EngineObjectList::Create();
}

EngineObjectIndexResolver* EngineObjectIndexResolver::Create(EngineObjectList* objects)
{
    auto* resolver = New<EngineObjectIndexResolver>();
    resolver->Ctor();
    resolver->SetReferencedObjects(objects);
    return resolver;
}

void EngineObjectIndexResolver::SetReferencedObjects(EngineObjectList* objects)
{
    if (!objects)
        objects = EngineObjectList::Create();
    m_Objects = objects;
    m_IndexByObject->Clear();
    for (int32_t i = 0; i < objects->get_Count(); ++i)
    {
        VexalEngine::Object* element = objects->get_Item(i);
        if (element && !m_IndexByObject->ContainsKey(element))
            m_IndexByObject->Add(element, i);
    }
}

bool EngineObjectIndexResolver::CanReference(vexrt::Object* value, int32_t& index)
{
    index = -1;
    if (!value || !IsSubclassOf(value->GetClass(), ClassOf<VexalEngine::Object>(), false))
        return false;
    if (!m_Objects)
        m_Objects = EngineObjectList::Create(kInitialCapacity);
    if (m_IndexByObject->TryGetValue(value, index))
        return true;
    index = m_Objects->get_Count();
    m_IndexByObject->Add(value, index);
    m_Objects->Add(static_cast<VexalEngine::Object*>(value));
    return true;
}

bool EngineObjectIndexResolver::TryResolveReference(int32_t index, vexrt::Object*& value)
{
    value = nullptr;
    if (!m_Objects || index < 0 || index >= m_Objects->get_Count())
        return false;
    value = m_Objects->get_Item(index);
    return true;
}

void EngineObjectIndexResolver::Reset()
{
    m_Objects = nullptr;
    m_IndexByObject->Clear();
}

EngineObjectIndexResolver::Lent::Lent(EngineObjectList* objects) : m_Handle(Cache<EngineObjectIndexResolver>::Claim())
{
    m_Handle->Value()->SetReferencedObjects(objects);
}

EngineObjectIndexResolver::Lent::~Lent() { Cache<EngineObjectIndexResolver>::Release(m_Handle); }

} // namespace Parvex::Serialization

#include "Managed/Packages/UI/Core/ReflectionMethodCache.h"
#include <cstring>
#include <vector>

namespace VexalEngine::UI
{
namespace
{
// The ray query classes and where they are declared.
constexpr const char* kPhysics3DImage = "VexalEngine.PhysicsModule.dll";
constexpr const char* kPhysics2DImage = "VexalEngine.Physics2DModule.dll";

vexrt::Class* QueryClass(const char* image, const char* name)
{
    const vexrt::Image* found = vexrt::FindImage(image);
    return found ? vexrt::ClassFromName(found, "VexalEngine", name) : nullptr;
}

bool Is(const vexrt::TypeRef& type, vexrt::Class* klass) { return !type.byRef && type.klass == klass; }
bool IsArray(const vexrt::TypeRef& type) { return !type.byRef && type.klass && type.klass->elementClass && type.klass->elementSize > 0; }

// A public static method of exactly these parameters; `shape` names each: 'r' Ray, 'f' float,
// 'i' int, 'a' array, 'v' Vector2.
const vexrt::MethodInfo* FindQuery(vexrt::Class* klass, const char* name, const char* shape)
{
    if (!klass)
        return nullptr;
    const int32_t count = int32_t(std::strlen(shape));
    const vexrt::MethodInfo* method = vexrt::FindMethod(klass, name, count);
    if (!method || !method->IsStatic())
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const vexrt::TypeRef& p = method->params[i];
        const bool fits = shape[i] == 'r'   ? Is(p, vexrt::ClassOf<Ray>())
                          : shape[i] == 'f' ? Is(p, vexrt::ClassOf<float>())
                          : shape[i] == 'i' ? Is(p, vexrt::ClassOf<int32_t>())
                          : shape[i] == 'v' ? Is(p, vexrt::ClassOf<Vector2>())
                                            : IsArray(p);
        if (!fits)
            return nullptr;
    }
    return method;
}

HitLayout LayoutOf(vexrt::Class* hitClass)
{
    HitLayout layout;
    if (!hitClass)
        return layout;
    const vexrt::FieldInfo* collider = vexrt::FindField(hitClass, "collider");
    const vexrt::FieldInfo* point = vexrt::FindField(hitClass, "point");
    const vexrt::FieldInfo* normal = vexrt::FindField(hitClass, "normal");
    const vexrt::FieldInfo* distance = vexrt::FindField(hitClass, "distance");
    if (!collider || !point || !normal || !distance || collider->type.klass != vexrt::ClassOf<int32_t>() || distance->type.klass != vexrt::ClassOf<float>())
        return layout;
    const bool planar = point->type.klass == vexrt::ClassOf<Vector2>() && normal->type.klass == vexrt::ClassOf<Vector2>();
    if (!planar && (point->type.klass != vexrt::ClassOf<Vector3>() || normal->type.klass != vexrt::ClassOf<Vector3>()))
        return layout;
    constexpr uint32_t header = sizeof(vexrt::Object); // value-type offsets count the boxed header
    layout.hitClass = hitClass;
    layout.collider = collider->offset - header;
    layout.point = point->offset - header;
    layout.normal = normal->offset - header;
    layout.distance = distance->offset - header;
    layout.planar = planar;
    return layout;
}

vexrt::Class* ElementOfResult(const vexrt::MethodInfo* method) { return method && method->returnType.klass ? method->returnType.klass->elementClass : nullptr; }
vexrt::Class* ElementOfParam(const vexrt::MethodInfo* method, int32_t i) { return method ? method->params[i].klass->elementClass : nullptr; }

vexrt::MethodBinding* BindIf(const vexrt::MethodInfo* method, bool usable) { return method && usable ? vexrt::MethodBinding::Create(nullptr, method) : nullptr; }

template <class Value>
Value Read(const char* element, uint32_t offset)
{
    Value value;
    std::memcpy(&value, element + offset, sizeof(Value));
    return value;
}

Vector3 ReadVector(const HitLayout& layout, const char* element, uint32_t offset)
{
    if (!layout.planar)
        return Read<Vector3>(element, offset);
    const Vector2 v = Read<Vector2>(element, offset);
    return Vector3{v.x, v.y, 0.0f};
}

vexrt::Object* CallForObject(vexrt::MethodBinding* binding, void** args) { return vexrt::Ref(binding)->Call(args, nullptr); }
int32_t CallForCount(vexrt::MethodBinding* binding, void** args)
{
    int64_t result = 0; // room for any primitive result
    vexrt::Ref(binding)->Call(args, &result);
    int32_t count;
    std::memcpy(&count, &result, sizeof(count));
    return count;
}
} // namespace

ReflectionMethodCache* ReflectionMethodCache::Singleton()
{
    if (!s_ReflectionMethodsCache)
    {
        auto* cache = vexrt::New<ReflectionMethodCache>();
        cache->Bind(QueryClass(kPhysics3DImage, "Physics"), QueryClass(kPhysics2DImage, "Physics2D"));
        s_ReflectionMethodsCache = cache;
    }
    return s_ReflectionMethodsCache;
}

void ReflectionMethodCache::BindTo(vexrt::Class* physics, vexrt::Class* physics2D)
{
    s_ReflectionMethodsCache = nullptr;
    if (!physics && !physics2D)
        return;
    auto* cache = vexrt::New<ReflectionMethodCache>();
    cache->Bind(physics, physics2D);
    s_ReflectionMethodsCache = cache;
}

void ReflectionMethodCache::Bind(vexrt::Class* physics, vexrt::Class* physics2D)
{
    const vexrt::MethodInfo* all3D = FindQuery(physics, "RaycastAll", "rfi");
    const vexrt::MethodInfo* nonAlloc3D = FindQuery(physics, "RaycastNonAlloc", "rafi");
    s_Layout3D = LayoutOf(all3D ? ElementOfResult(all3D) : ElementOfParam(nonAlloc3D, 1));
    raycast3D = BindIf(FindQuery(physics, "Raycast", "rfi"), true);
    raycast3DAll = BindIf(all3D, s_Layout3D.Valid() && ElementOfResult(all3D) == s_Layout3D.hitClass);
    getRaycastNonAlloc = BindIf(nonAlloc3D, s_Layout3D.Valid() && ElementOfParam(nonAlloc3D, 1) == s_Layout3D.hitClass);

    const vexrt::MethodInfo* all2D = FindQuery(physics2D, "GetRayIntersectionAll", "rfi");
    const vexrt::MethodInfo* nonAlloc2D = FindQuery(physics2D, "GetRayIntersectionNonAlloc", "rafi");
    s_Layout2D = LayoutOf(all2D ? ElementOfResult(all2D) : ElementOfParam(nonAlloc2D, 1));
    raycast2D = BindIf(FindQuery(physics2D, "Raycast", "vvfi"), true);
    getRayIntersectionAll = BindIf(all2D, s_Layout2D.Valid() && ElementOfResult(all2D) == s_Layout2D.hitClass);
    getRayIntersectionAllNonAlloc = BindIf(nonAlloc2D, s_Layout2D.Valid() && ElementOfParam(nonAlloc2D, 1) == s_Layout2D.hitClass);
}

vexrt::Array* ReflectionMethodCache::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    void* args[] = {&ray, &maxDistance, &layerMask, nullptr};
    return static_cast<vexrt::Array*>(CallForObject(raycast3DAll, args));
}

int32_t ReflectionMethodCache::RaycastNonAlloc(Ray ray, vexrt::Array* results, float maxDistance, int32_t layerMask)
{
    void* args[] = {&ray, results, &maxDistance, &layerMask, nullptr};
    return CallForCount(getRaycastNonAlloc, args);
}

vexrt::Array* ReflectionMethodCache::GetRayIntersectionAll(Ray ray, float maxDistance, int32_t layerMask)
{
    void* args[] = {&ray, &maxDistance, &layerMask, nullptr};
    return static_cast<vexrt::Array*>(CallForObject(getRayIntersectionAll, args));
}

int32_t ReflectionMethodCache::GetRayIntersectionNonAlloc(Ray ray, vexrt::Array* results, float maxDistance, int32_t layerMask)
{
    void* args[] = {&ray, results, &maxDistance, &layerMask, nullptr};
    return CallForCount(getRayIntersectionAllNonAlloc, args);
}

vexrt::Array* ReflectionMethodCache::NewHitBuffer(const HitLayout& layout, int32_t length) { return vexrt::NewArray(layout.hitClass, length); }

PhysicsHit ReflectionMethodCache::ReadHit(const HitLayout& layout, vexrt::Array* hits, int32_t index)
{
    const char* element = static_cast<const char*>(vexrt::Ref(hits)->Data()) + size_t(index) * hits->GetClass()->elementSize;
    PhysicsHit hit;
    hit.collider = Read<int32_t>(element, layout.collider);
    hit.point = ReadVector(layout, element, layout.point);
    hit.normal = ReadVector(layout, element, layout.normal);
    hit.distance = Read<float>(element, layout.distance);
    return hit;
}

// Hit records hold no references (the collider is an instance ID), so they move as bytes.
void ReflectionMethodCache::SortHitsByDistance(const HitLayout& layout, vexrt::Array* hits, int32_t count)
{
    const size_t size = vexrt::Ref(hits)->GetClass()->elementSize;
    char* base = static_cast<char*>(hits->Data());
    std::vector<char> held(size);
    for (int32_t i = 1; i < count; ++i) // insertion: stable, and hit lists are short
    {
        std::memcpy(held.data(), base + size_t(i) * size, size);
        const float distance = Read<float>(held.data(), layout.distance);
        int32_t j = i - 1;
        while (j >= 0 && Read<float>(base + size_t(j) * size, layout.distance) > distance)
        {
            std::memcpy(base + size_t(j + 1) * size, base + size_t(j) * size, size);
            --j;
        }
        std::memcpy(base + size_t(j + 1) * size, held.data(), size);
    }
}
} // namespace VexalEngine::UI

// What every game script builds on: the game's image, the engine types its fields name, and the
// rules all game code keeps.
//
// Rules for all game code:
// - Float to int goes through TruncateToInt32 (Managed/Engine/Mathf.h), never a C++ cast: it is
//   the runtime's conversion, defined for every input.
// - Presence of an engine object is the engine-null equality of VexalEngine::Object
//   (Object::op_Equality with null, or op_Implicit): a destroyed object left in a field or a
//   static counts as none.
// - Managed classes hold no std:: members (the collector cannot see into them): managed strings,
//   arrays and lists only.
// - The literals the game leaves open (tags, layers, scene, sound, property and file names,
//   texts) live in Managed/Game/GameLiterals.h and nowhere else.
// - Fields are declared in the order the game stores them; vxdata writes scripts' fields in that
//   order, so a field is never moved, only added at the end of its class.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"
#include "Managed/Engine/Animation/Animation.h"
#include "Managed/Engine/Audio/Audio.h"
#include "Managed/Engine/Audio/AudioMixer.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/Events.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/LayerMask.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"
#include "Managed/Engine/Physics2D/Rigidbody2D.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/Sprite.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"
#include "Managed/Packages/CameraRig/CameraRig.h"
#include "Managed/Packages/UI/Core/Image.h"
#include "Managed/Packages/UI/Core/Slider.h"
#include "Managed/Packages/UI/Core/Text.h"
#include "Managed/Packages/UI/Core/Toggle.h"

namespace Brellix::Game
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// The game's classes live in the global namespace of this image: holder classes are found by
// their bare names.
inline constexpr const char* kGameImage = "Brellix.Game.dll";
inline constexpr const char* kGameNamespace = "";

using VexalEngine::AudioClip;
using VexalEngine::AudioSource;
using VexalEngine::Behaviour;
using VexalEngine::Color;
using VexalEngine::Component;
using VexalEngine::GameObject;
using VexalEngine::LayerMask;
using VexalEngine::MonoBehaviour;
using VexalEngine::ScriptableObject;
using VexalEngine::Sprite;
using VexalEngine::SpriteRenderer;
using VexalEngine::Transform;
using VexalEngine::Vector2;
using VexalEngine::Vector3;
using VexalEngine::Events::VexalEvent;
using VexalEngine::Audio::AudioMixer;
using VexalEngine::Collider2D;
using VexalEngine::Rigidbody2D;
using Joint2D = VexalEngine::AnchoredJoint2D; // enable flag, connected anchor and body
using VirtualCamera = Framix::FramixVirtualCamera;
using UIText = VexalEngine::UI::Text;
using UIGraphic = VexalEngine::UI::Graphic;
using Selectable = VexalEngine::UI::Selectable;
using UIToggle = VexalEngine::UI::Toggle;
using UISlider = VexalEngine::UI::Slider;
using UIImage = VexalEngine::UI::Image;

using VexalEngine::Animator;
using VexalEngine::EdgeCollider2D;
using VexalEngine::ParticleSystem;

using AudioSourceList = vexrt::List<AudioSource*>;
using GameObjectList = vexrt::List<GameObject*>;
using TransformArray = vexrt::ArrayOf<Transform*>;
using GameObjectArray = vexrt::ArrayOf<GameObject*>;
using StringArray = vexrt::ArrayOf<vexrt::String*>;
using BoolArray = vexrt::ArrayOf<bool>;
using IntArray = vexrt::ArrayOf<int32_t>;
using FloatArray = vexrt::ArrayOf<float>;
using Vector3Array = vexrt::ArrayOf<Vector3>;

// Runs a class's static constructor before its statics are read straight from C++ (creating an
// instance runs it; a class of statics alone is never created).
template <class C>
void EnsureStatics()
{
    vexrt::Class* klass = vexrt::ClassOf<C>();
    if (klass->initState.load(std::memory_order_acquire) != 2)
        vexrt::internal::RunStaticConstructor(klass);
}

// A managed text of a literal.
inline vexrt::String* GameText(const char* utf8) { return vexrt::NewStringUTF8(utf8); }

// The reference, raising NullReferenceException when it is null (NotNull) or when the engine
// object is null or destroyed (Alive).
template <class T>
T* NotNull(T* object)
{
    if (!object)
        vexrt::RaiseNullReference();
    return object;
}
template <class T>
T* Alive(T* object)
{
    if (!VexalEngine::Object::op_Implicit(object))
        vexrt::RaiseNullReference();
    return object;
}

template <class T>
T* NotNull(vexrt::Ref<T> object)
{
    return NotNull(object.Get());
}
template <class T>
T* Alive(vexrt::Ref<T> object)
{
    return Alive(object.Get());
}

// An array's element as the runtime indexes it: NullReferenceException for no array,
// IndexOutOfRangeException outside it. A reference element comes as a checked reference, so
// that dereferencing a null one raises too.
template <class T>
using ElementRef = vexrt::Stored<T, true>;
template <class T>
ElementRef<T>& ElementOf(vexrt::ArrayOf<T>* array, int32_t index)
{
    if (uint32_t(index) >= NotNull(array)->Length())
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    static_assert(sizeof(ElementRef<T>) == sizeof(T));
    return reinterpret_cast<ElementRef<T>&>(array->Elements()[index]);
}
template <class T>
ElementRef<T>& ElementOf(vexrt::Ref<vexrt::ArrayOf<T>> array, int32_t index)
{
    return ElementOf(array.Get(), index);
}

// A component's own transform and game object.
inline Transform* TransformOf(Component* component) { return static_cast<Transform*>(NotNull(component)->get_transform()); }
inline GameObject* GameObjectOf(Component* component) { return static_cast<GameObject*>(NotNull(component)->get_gameObject()); }

// Whether an object is a T (null is none); the packages compiled with the game ask it.
#define VX_MEMBERS_TypeTest(F, S, M, X)
class TypeTest : public vexrt::Object
{
    VX_CLASS(TypeTest, vexrt::Object, kGameNamespace, "TypeTest", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    template <class T>
    static bool IsOfType(vexrt::Object* object)
    {
        return object && vexrt::Type::IsAssignableFrom(vexrt::ClassOf<T>(), object->GetClass());
    }
};

// The member-list entry (given the list's M) of a class's parameterless constructor, which sets its defaults.
#define VX_GAME_CTOR(M, Class) M(".ctor", &Class::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)

// The fields that end the member list of an option carousel (languages, screen resolutions): the
// option shown, the option objects made under a parent and the off-screen positions they slide to.
#define VX_GAME_OPTION_CAROUSEL(F) \
    F(int32_t, index, FieldAttr::Public) \
    F(Transform*, optionParent, FieldAttr::Public) \
    F(GameObject*, optionPrefab, FieldAttr::Public) \
    F(GameObjectList*, options, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Transform*, leftPosition, FieldAttr::Public) \
    F(Transform*, rightPosition, FieldAttr::Public) \
    F(int32_t, previousIndex, FieldAttr::Private | FieldAttr::NotSerialized)
// One step of a carousel: the option after (direction 1) or before (-1) `index` slides in from
// that side to the centre and the one shown leaves the other way; answers the new index and sets
// `previous` to the one that left.
int32_t StepOptionCarousel(GameObjectList* options, int32_t index, int32_t direction, Transform* left, Transform* right, int32_t& previous);

} // namespace Brellix::Game

// Described once (Audio/AudioTypes.cpp).
#define VX_GAME_TYPES_SHARED_INSTANCES(X) \
    X(Brellix::Game::AudioSourceList)
VX_GAME_TYPES_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)

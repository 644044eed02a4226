#include "Managed/Engine/Playables.h"
#include <string>

namespace VexalEngine::Playables
{
namespace
{
// A clone made from a template lives only inside the graph: hidden, never saved.
constexpr int32_t kCloneHideFlags = 0x04 | 0x10 | 0x20;

std::string TypeText(vexrt::Class* type)
{
    if (!type)
        return "";
    char buffer[512];
    vexrt::StringToUTF8(vexrt::Type::FullName(type), buffer, sizeof buffer);
    return buffer;
}
} // namespace

void RaiseIncompatibleBehaviourHandle(vexrt::Object* playableType, vexrt::Class* behaviourType)
{
    std::string message = "Incompatible handle: Trying to assign a playable data of type `" + TypeText(vexrt::ClassFromTypeObject(playableType)) +
                          "` that is not compatible with the behaviour of type `" + TypeText(behaviourType) + "`.";
    vexrt::Raise<vexrt::InvalidCastException>(message.c_str());
}

void LogBehaviourCreationFailure(vexrt::Class* behaviourType)
{
    std::string message = "Could not create a BehaviourPlayable of Type " + TypeText(behaviourType);
    Debug::LogError(vexrt::NewStringUTF8(message.c_str()));
}

vexrt::Object* CloneBehaviourTemplate(vexrt::Object* behaviourTemplate)
{
    if (vexrt::Type::IsInstanceOfType(vexrt::ClassOf<Object>(), behaviourTemplate))
    {
        Object* engineObject = static_cast<Object*>(behaviourTemplate);
        if (Object::op_Inequality(engineObject, nullptr))
        {
            Object* clone = Object::Instantiate(engineObject);
            if (Object::op_Inequality(clone, nullptr))
                clone->set_hideFlags(HideFlags(int32_t(clone->get_hideFlags()) | kCloneHideFlags));
            return clone;
        }
    }
    // A destroyed engine object is not cloneable either.
    if (behaviourTemplate && vexrt::FindInterfaceTable(behaviourTemplate->GetClass(), vexrt::ClassOf<vexrt::ICloneable>()))
        return vexrt::ICloneable::Clone(behaviourTemplate);
    return nullptr;
}

} // namespace VexalEngine::Playables

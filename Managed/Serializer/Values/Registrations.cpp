// The value formatters' and self-formatting locators' registrations on the library's image, and
// the code and admission of the value types saves may hold.
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Core/EnumSerializer.h"
#include "Managed/Serializer/Core/LibraryRegistration.h"
#include "Managed/Serializer/Values/MethodFormatters.h"
#include "Managed/Serializer/Values/SelfFormatting.h"
#include "Managed/Serializer/Values/TypeLocators.h"
#include "Managed/Serializer/Values/ValueFormatters.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

VX_FORMATTER_REGISTRATION(RegisterVector2Formatter, Vector2Formatter)
VX_FORMATTER_REGISTRATION(RegisterVector3Formatter, Vector3Formatter)
VX_FORMATTER_REGISTRATION(RegisterVector4Formatter, Vector4Formatter)
VX_FORMATTER_REGISTRATION(RegisterQuaternionFormatter, QuaternionFormatter)
VX_FORMATTER_REGISTRATION(RegisterColorFormatter, ColorFormatter)
VX_FORMATTER_REGISTRATION(RegisterColor32Formatter, Color32Formatter)
VX_FORMATTER_REGISTRATION(RegisterRectFormatter, RectFormatter)
VX_FORMATTER_REGISTRATION(RegisterBoundsFormatter, BoundsFormatter)
VX_FORMATTER_REGISTRATION(RegisterLayerMaskFormatter, LayerMaskFormatter)
VX_FORMATTER_REGISTRATION(RegisterGradientAlphaKeyFormatter, GradientAlphaKeyFormatter)
VX_FORMATTER_REGISTRATION(RegisterGradientColorKeyFormatter, GradientColorKeyFormatter)
VX_FORMATTER_REGISTRATION(RegisterKeyframeFormatter, KeyframeFormatter)
VX_FORMATTER_REGISTRATION(RegisterAnimationCurveFormatter, AnimationCurveFormatter)
VX_FORMATTER_REGISTRATION(RegisterGradientFormatter, GradientFormatter)
VX_FORMATTER_REGISTRATION(RegisterDateTimeFormatter, DateTimeFormatter)
VX_FORMATTER_REGISTRATION(RegisterDateTimeOffsetFormatter, DateTimeOffsetFormatter)
VX_FORMATTER_REGISTRATION(RegisterTimeSpanFormatter, TimeSpanFormatter)
VX_FORMATTER_REGISTRATION(RegisterVersionFormatter, VersionFormatter)
VX_FORMATTER_REGISTRATION(RegisterNeverSerializedTypeFormatter, NeverSerializedTypeFormatter)
namespace Parvex::Serialization
{
using RegisteredMethodFormatter = MethodFormatter<vexrt::RuntimeMethodInfo*>;
}
VX_FORMATTER_REGISTRATION(RegisterMethodFormatter, RegisteredMethodFormatter)
VX_LOCATOR_REGISTRATION(RegisterDelegateFormatterLocator, DelegateFormatterLocator, -50)
VX_LOCATOR_REGISTRATION(RegisterTypeFormatterLocator, TypeFormatterLocator, -60)
VX_LOCATOR_REGISTRATION(RegisterNamedTypeFormatterLocator, NamedTypeFormatterLocator, -70)
VX_LOCATOR_REGISTRATION(RegisterSelfFormattingLocator, SelfFormattingLocator, 0)
VX_LOCATOR_REGISTRATION(RegisterSelfSerializingLocator, SelfSerializingLocator, -110)
VX_IMAGE_ATTRIBUTE(FormattersModuleMarker, Parvex::Serialization::kSerializerImage, Parvex::Serialization::FormattersModuleMarker)

// Saves may hold these values wherever a field of theirs is declared: their serializers and the
// collections of them the formatters read are compiled here, and data may name their types.
VX_REGISTER_AT_START(ValueTypesAdmitted)
{
    using namespace Parvex::Serialization;
    using VexalEngine::Bounds;
    using VexalEngine::Color;
    using VexalEngine::Color32;
    using VexalEngine::Quaternion;
    using VexalEngine::Rect;
    using VexalEngine::Vector2;
    using VexalEngine::Vector3;
    using VexalEngine::Vector4;
    using Key = VexalEngine::Keyframe;
    using Curve = VexalEngine::AnimationCurve;
    using VexalEngine::GradientAlphaKey;
    using VexalEngine::GradientColorKey;
    using VexalEngine::LayerMask;
    using EngineGradient = VexalEngine::Gradient;
    CompileSerializer<Vector2>();
    CompileSerializer<Vector3>();
    CompileSerializer<Vector4>();
    CompileSerializer<Quaternion>();
    CompileSerializer<Color>();
    CompileSerializer<Color32>();
    CompileSerializer<Rect>();
    CompileSerializer<Bounds>();
    CompileSerializer<Key>();
    CompileSerializer<VexalEngine::KeyframeArray*>();
    CompileSerializer<Curve*>();
    CompileSerializer<LayerMask>();
    CompileSerializer<GradientAlphaKey>();
    CompileSerializer<GradientColorKey>();
    CompileSerializer<VexalEngine::GradientAlphaKeyArray*>();
    CompileSerializer<VexalEngine::GradientColorKeyArray*>();
    CompileSerializer<EngineGradient*>();
    CompileSerializer<vexrt::DateTime>();
    CompileSerializer<vexrt::DateTimeOffset>();
    CompileSerializer<vexrt::TimeSpan>();
    CompileSerializer<vexrt::Version*>();
    CompileSerializer<TypeList*>();
    CompileSerializer<DelegateList*>();
    CompileSerializer<vexrt::RuntimeMethodInfo*>();
    vexrt::ClassOf<MemberwiseFormatter<Key>>();
    vexrt::ClassOf<EnumSerializer<VexalEngine::WrapMode>>();
    vexrt::ClassOf<EnumSerializer<VexalEngine::GradientMode>>();
    for (vexrt::Class* type : {vexrt::ClassOf<Vector2>(), vexrt::ClassOf<Vector3>(), vexrt::ClassOf<Vector4>(), vexrt::ClassOf<Quaternion>(),
                               vexrt::ClassOf<Color>(), vexrt::ClassOf<Color32>(), vexrt::ClassOf<Rect>(), vexrt::ClassOf<Bounds>(),
                               vexrt::ClassOf<Key>(), vexrt::ClassOf<Curve>(), vexrt::ClassOf<LayerMask>(), vexrt::ClassOf<GradientAlphaKey>(),
                               vexrt::ClassOf<GradientColorKey>(), vexrt::ClassOf<EngineGradient>(), vexrt::ClassOf<VexalEngine::GradientMode>(),
                               vexrt::ClassOf<vexrt::DateTime>(),
                               vexrt::ClassOf<vexrt::DateTimeOffset>(), vexrt::ClassOf<vexrt::TimeSpan>(), vexrt::ClassOf<vexrt::Version>(),
                               TypeFormatter::DescriptorClass(), vexrt::ClassOf<vexrt::RuntimeMethodInfo>()})
        SerializableTypes::Register(type);
}

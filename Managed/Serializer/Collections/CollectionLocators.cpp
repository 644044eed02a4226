#include "Managed/Serializer/Collections/CollectionLocators.h"
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Collections/ArrayFormatters.h"
#include "Managed/Serializer/Collections/DictionaryFormatters.h"
#include "Managed/Serializer/Collections/ListFormatters.h"
#include "Managed/Serializer/Collections/PairFormatters.h"
#include "Managed/Serializer/Collections/QueueStackFormatters.h"
#include "Managed/Serializer/Collections/SetFormatters.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Core/LibraryRegistration.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::Object;

namespace
{
Object* MakeFormatter(const Class* definition, std::initializer_list<Class*> args)
{
    return FormatterLocator::NewFormatter(vexrt::MakeGenericType(definition, args.begin(), uint32_t(args.size())));
}

Class* CollectionInterface() { return vexrt::DescribeOnce(&vexrt::ICollectionOfDefinition, &vexrt::VxDescribeGeneric_ICollectionOfDefinition); }
} // namespace

bool ArrayLocator::TryGetFormatter(Class* type, FormatterSearchStage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (!type || !type->IsArray() || !type->elementClass)
        return false;
    Class* element = type->elementClass;
    if (type->arrayRank > 1)
        formatter = MakeFormatter(&MultiRankArrayFormatterDefinition, {type, element});
    else if (FormatterHelpers::IsBulkArrayElement(element))
        formatter = MakeFormatter(&BulkPrimitiveArrayFormatterDefinition, {element});
    else
        formatter = MakeFormatter(&ArrayFormatterDefinition, {element});
    return true;
}

bool CollectionLocator::IsGenericCollection(Class* type, Class*& elementType)
{
    elementType = nullptr;
    if (!type)
        vexrt::RaiseArgumentNull("type");
    if (type->IsAbstract() || type->IsGenericDefinition() || type->IsInterface() || !FormatterLocator::IsConstructibleClass(type))
        return false;
    if (!TypeHelpers::ImplementsOpenGeneric(type, CollectionInterface()))
        return false;
    auto* args = TypeHelpers::OpenGenericArguments(type, CollectionInterface());
    if (!args || args->Length() < 1)
        return false;
    elementType = vexrt::ClassFromTypeObject(args->Elements()[0]);
    return elementType != nullptr;
}

bool CollectionLocator::TryGetFormatter(Class* type, FormatterSearchStage stage, Object*, Object*& formatter)
{
    formatter = nullptr;
    Class* element = nullptr;
    if (stage != FormatterSearchStage::AfterRegistered || !IsGenericCollection(type, element))
        return false;
    formatter = MakeFormatter(&CollectionFormatterDefinition, {type, element});
    return true;
}

namespace collections
{
bool IsGenericCollection(Class* type, Class*& elementType) { return CollectionLocator::IsGenericCollection(type, elementType); }

void RaiseNotACollection(Class* collection)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                ("The type " + std::string(collection->name) +
                                                 " is not a collection class with a public parameterless constructor.")
                                                    .c_str(),
                                                "TCollection"));
}

void RaiseOtherElementType(Class* element, Class* collection)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(),
                                                ("The element type " + std::string(element->name) + " is not the element type of the collection " +
                                                 std::string(collection->name) + ".")
                                                    .c_str(),
                                                "TElement"));
}
} // namespace collections

} // namespace Parvex::Serialization


namespace Parvex::Serialization
{
// A generic formatter is registered by one compiled instance: the locator closes its definition
// over the arguments of each type of the same family.
using RegisteredSubclassFormatter = DictionarySubclassFormatter<vexrt::Dictionary<int32_t, vexrt::Object*>*, int32_t, vexrt::Object*>;
using RegisteredDictionaryFormatter = DictionaryFormatter<int32_t, vexrt::Object*>;
using RegisteredTwoKeyFormatter = TwoKeyDictionaryFormatter<int32_t, int32_t, vexrt::String*>;
using RegisteredQueueFormatter = FifoQueueFormatter<vexrt::Queue<int32_t>*, int32_t>;
using RegisteredStackFormatter = LifoStackFormatter<vexrt::Stack<int32_t>*, int32_t>;
using RegisteredPairFormatter = KeyValueFormatter<vexrt::Object*, vexrt::Object*>;
} // namespace Parvex::Serialization

VX_FORMATTER_REGISTRATION(RegisterListFormatter, GrowableListFormatter<int32_t>)
VX_FORMATTER_REGISTRATION(RegisterUntypedListFormatter, UntypedListFormatter)
VX_FORMATTER_REGISTRATION(RegisterDictionaryFormatter, RegisteredDictionaryFormatter)
VX_FORMATTER_REGISTRATION(RegisterDictionarySubclassFormatter, RegisteredSubclassFormatter)
VX_FORMATTER_REGISTRATION(RegisterTwoKeyDictionaryFormatter, RegisteredTwoKeyFormatter)
VX_FORMATTER_REGISTRATION(RegisterSetFormatter, SetFormatter<int32_t>)
VX_FORMATTER_REGISTRATION(RegisterQueueFormatter, RegisteredQueueFormatter)
VX_FORMATTER_REGISTRATION(RegisterStackFormatter, RegisteredStackFormatter)
VX_FORMATTER_REGISTRATION(RegisterNullableValueFormatter, NullableValueFormatter<int32_t>)
VX_FORMATTER_REGISTRATION(RegisterKeyValueFormatter, RegisteredPairFormatter)
VX_LOCATOR_REGISTRATION(RegisterArrayLocator, ArrayLocator, -80)
VX_LOCATOR_REGISTRATION(RegisterCollectionLocator, CollectionLocator, -100)

// Saves may name the platform's collections, and the default comparers their comparer entries
// hold, over any admitted types.
VX_REGISTER_AT_START(CollectionTypesAdmitted)
{
    using vexrt::DescribeOnce;
    for (vexrt::Class* definition :
         {DescribeOnce(&vexrt::ListDefinition, &vexrt::VxDescribeGeneric_ListDefinition),
          DescribeOnce(&vexrt::DictionaryDefinition, &vexrt::VxDescribeGeneric_DictionaryDefinition),
          DescribeOnce(&vexrt::HashSetDefinition, &vexrt::VxDescribeGeneric_HashSetDefinition),
          DescribeOnce(&vexrt::QueueDefinition, &vexrt::VxDescribeGeneric_QueueDefinition),
          DescribeOnce(&vexrt::StackDefinition, &vexrt::VxDescribeGeneric_StackDefinition),
          DescribeOnce(&vexrt::NullableDefinition, &vexrt::VxDescribeGeneric_NullableDefinition),
          DescribeOnce(&vexrt::KeyValuePairDefinition, &vexrt::VxDescribeGeneric_KeyValuePairDefinition),
          DescribeOnce(&vexrt::DefaultEqualityComparerDefinition, &vexrt::VxDescribeGeneric_DefaultEqualityComparerDefinition),
          DescribeOnce(&Parvex::Serialization::TwoKeyDictionaryDefinition, &Parvex::Serialization::VxDescribeGeneric_TwoKeyDictionaryDefinition),
          vexrt::ClassOf<vexrt::ArrayList>(),
          // The root type: a list of it names it, and data can make nothing but an empty object of it.
          vexrt::ClassOf<vexrt::Object>()})
        Parvex::Serialization::SerializableTypes::Register(definition);
}

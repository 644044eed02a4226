// The generic instances nearly every serializer unit names, described here once.
#include "Managed/Serializer/Collections/ListFormatters.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Core/CompositeSerializer.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/DataFormats/NodeListDataFormat.h"

#define VX_DESCRIBE_TYPED_SERIALIZER(Name, T) VX_DESCRIBE_INSTANCE(Parvex::Serialization::TypedSerializer<T>)
VX_PRIMITIVE_SERIALIZERS(VX_DESCRIBE_TYPED_SERIALIZER)
VX_DESCRIBE_INSTANCE(Parvex::Serialization::TypedSerializer<vexrt::Object*>)
VX_TYPE_HELPERS_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_FORMATTER_HELPERS_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_TYPE_BINDER_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_FORMATTER_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_MEMBERWISE_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_COMPOSITE_SERIALIZER_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_LIST_FORMATTER_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_SERIALIZATION_UTILITY_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
VX_NODE_LIST_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)

// The data serializer (namespace Parvex::Serialization, image "ParvexSerializer.dll"): how the
// save store turns its records into bytes and back. Written over the managed runtime as the
// engine's managed API is.
//
// Rules for the whole library:
// - One name per thing. Where two names were given, these are kept and the others read as
//   aliases: TypeUtility is TypeHelpers (GetReadableFullName / GetReadableNestedName are
//   FullDisplayName / DisplayName; GetCastMethod / GetCastFunction / GetOperatorMethod are
//   FindCastMethod / GetCastDelegate / FindOperator); ReflectionUtility.DeAlias is Unalias;
//   MemberAccessors is AccessorFactory's typed forms (CreateFieldGetter is InstanceFieldGetter);
//   AttributeUtility is MarkerQueries; TwoKeyDictionary's TryGetPairValue / AddPair are
//   TryGetInnerValue / AddInner.
// - A null reference where a member is needed raises the managed NullReferenceException; C++
//   never dereferences null.
// - Process-wide caches (display names, cast delegates, ...) are managed containers reached from
//   static fields: the collector cannot see managed pointers kept in std:: containers. Maps of
//   class records alone may be std:: ones, as records are not collected.
// - The runtime's one culture is the invariant one: current-culture comparisons and parses use it.
#pragma once
#include "Managed/Serializer/Utilities/AccessorFactory.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Utilities/ReadOnlyList.h"
#include "Managed/Serializer/Utilities/TypeQueries.h"

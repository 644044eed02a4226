// Version numbers of the core library (System.Version): two to four components; an absent build
// or revision reads -1.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

#define VX_MEMBERS_Version(F, S, M, X) \
    F(int32_t, _Major, FieldAttr::Private) \
    F(int32_t, _Minor, FieldAttr::Private) \
    F(int32_t, _Build, FieldAttr::Private) \
    F(int32_t, _Revision, FieldAttr::Private) \
    M("get_Major", &Version::get_Major, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Minor", &Version::get_Minor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Build", &Version::get_Build, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Revision", &Version::get_Revision, MethodAttr::Public | MethodAttr::SpecialName)
class Version : public Object
{
    VX_CLASS(Version, Object, "System", "Version", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
    // Negative components: ArgumentOutOfRangeException.
    static Version* Create(int32_t major, int32_t minor);
    static Version* Create(int32_t major, int32_t minor, int32_t build);
    static Version* Create(int32_t major, int32_t minor, int32_t build, int32_t revision);
    // "major.minor[.build[.revision]]": ArgumentException for a wrong number of parts,
    // FormatException, OverflowException, ArgumentOutOfRangeException for a negative part.
    static Version* Parse(const String* input);
    static bool TryParse(const String* input, Version*& result);

    int32_t get_Major() const { return _Major; }
    int32_t get_Minor() const { return _Minor; }
    int32_t get_Build() const { return _Build; }
    int32_t get_Revision() const { return _Revision; }
    int32_t CompareTo(const Version* other) const; // null sorts first
    String* ToString() override;
    String* ToString(int32_t fieldCount) const; // ArgumentException beyond the defined fields
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;
    static bool Equals(const Version* a, const Version* b);
};

} // namespace vexrt

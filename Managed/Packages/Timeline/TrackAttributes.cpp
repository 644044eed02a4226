#include "Managed/Packages/Timeline/TrackAttributes.h"
#include <string>

namespace VexalEngine::Timeline
{
namespace
{
std::u16string Text(const vexrt::String* s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s->Chars()), size_t(s->Length())) : std::u16string(); }

bool IsTaken(ScriptableObjectList* existing, const std::u16string& name)
{
    if (!existing)
        vexrt::RaiseNullReference();
    for (int32_t i = 0; i < existing->get_Count(); ++i)
    {
        vexrt::Ref<ScriptableObject> entry = existing->get_Item(i);
        if (entry && Text(entry->get_name()) == name)
            return true;
    }
    return false;
}

bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x2028 || c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }

// An int32 in decimal with an optional sign and surrounding blanks, as the runtime's parse takes it.
bool ParseInt32(const std::u16string& text, int32_t& value)
{
    size_t at = 0, end = text.size();
    while (at < end && IsWhiteSpace(text[at]))
        ++at;
    while (end > at && IsWhiteSpace(text[end - 1]))
        --end;
    bool negative = false;
    if (at < end && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    if (at == end)
        return false;
    int64_t n = 0;
    for (; at < end; ++at)
    {
        if (text[at] < u'0' || text[at] > u'9')
            return false;
        n = n * 10 + (text[at] - u'0');
        if (n > int64_t(INT32_MAX) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > INT32_MAX || n < INT32_MIN)
        return false;
    value = int32_t(n);
    return true;
}

std::u16string Trim(const std::u16string& s)
{
    size_t first = 0, last = s.size();
    while (first < last && IsWhiteSpace(s[first]))
        ++first;
    while (last > first && IsWhiteSpace(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}
} // namespace

vexrt::String* TrackCreationHelpers::GenerateUniqueName(ScriptableObjectList* existing, vexrt::String* name)
{
    std::u16string wanted = Text(name);
    if (!IsTaken(existing, wanted))
        return name;
    int64_t start = 0;
    std::u16string base = wanted;
    if (!wanted.empty() && wanted.back() == u')')
    {
        size_t open = wanted.rfind(u'(');
        int32_t n = 0;
        if (open != std::u16string::npos && open > 0 && ParseInt32(wanted.substr(open + 1, wanted.size() - open - 2), n))
        {
            start = int64_t(n) + 1;
            base = wanted.substr(0, open);
        }
    }
    base = Trim(base);
    for (int64_t k = start; k < start + kCandidates; ++k)
    {
        if (k <= 0)
            continue;
        std::string number = std::to_string(k);
        std::u16string candidate = base + u" (" + std::u16string(number.begin(), number.end()) + u")";
        if (!IsTaken(existing, candidate))
            return vexrt::NewString(candidate.data(), int32_t(candidate.size()));
    }
    return name;
}

void TrackCreationHelpers::CopySaveHideFlags(VexalEngine::Object* target, VexalEngine::Object* source)
{
    if (!target || !source)
        vexrt::RaiseNullReference();
    int32_t flags = int32_t(target->get_hideFlags());
    flags |= (int32_t(source->get_hideFlags()) & kSaveFlags) ? kSaveFlags : 1;
    target->set_hideFlags(HideFlags(flags));
}

void ObjectDestroyHelper::Destroy(VexalEngine::Object* object)
{
    if (VexalEngine::Object::op_Implicit(object))
        VexalEngine::Object::Destroy(object);
}
} // namespace VexalEngine::Timeline

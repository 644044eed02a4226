#include "Runtime/Utilities/CoreString.h"
#include <algorithm>
#include <utility>

namespace core
{
namespace
{
inline int LowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int UpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

template <typename TChar>
inline int Unit(TChar c, StringCompareMode mode)
{
    int v = int(std::make_unsigned_t<TChar>(c));
    return mode == kComparisonIgnoreCase ? LowerAscii(v) : v;
}

template <typename TChar>
inline bool Inside(const TChar* p, const TChar* first, size_t count)
{
    uintptr_t a = uintptr_t(p), b = uintptr_t(first);
    return a >= b && a < b + count * sizeof(TChar);
}
}

template <typename TChar, typename TStorage>
TChar* basic_string<TChar, TStorage>::AllocateBuffer(size_t capacity)
{
    size_t bytes = ContainerByteSize(capacity, sizeof(TChar), sizeof(TChar), this->m_label);
    return static_cast<TChar*>(ContainerAlloc(bytes, 16, this->m_label, __FILE__, __LINE__));
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::FreeBuffer(TChar* p)
{
    ContainerFree(p, this->m_label);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::Destroy()
{
    if (this->m_data != nullptr && this->m_capacity != 0)
        FreeBuffer(this->m_data);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::deallocate()
{
    Destroy();
    InitEmpty(this->m_label);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::StealFrom(basic_string& other) noexcept
{
    this->m_data = other.m_data;
    std::memcpy(this->m_buffer, other.m_buffer, sizeof(this->m_buffer));
    this->m_size = other.m_size;
    if (other.m_data != nullptr && other.m_capacity != 0)
        other.InitEmpty(other.m_label);
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::operator=(basic_string&& other) noexcept
{
    if (&other == this)
        return *this;
    if (other.m_label == this->m_label)
    {
        Destroy();
        StealFrom(other);
    }
    else
        AssignCopy(other);
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign(const TChar* text, size_t length)
{
    TChar* p = RawData();
    if (!is_external() && Inside(text, p, this->m_size))
    {
        // Part of our own characters: move them to the front.
        size_t available = this->m_size - size_t(text - p);
        if (length > available)
            length = available;
        if (text != p)
            std::memmove(p, text, length * sizeof(TChar));
        p[length] = 0;
        this->m_size = length;
        return *this;
    }

    if (is_external())
    {
        if (length <= size_t(kInlineCapacity))
            this->m_data = nullptr;
        else
        {
            this->m_data = AllocateBuffer(length);
            this->m_capacity = length;
        }
    }
    else if (length > capacity())
    {
        Destroy();
        this->m_data = AllocateBuffer(length);
        this->m_capacity = length;
    }
    p = RawData();
    if (length != 0)
        std::memcpy(p, text, length * sizeof(TChar));
    p[length] = 0;
    this->m_size = length;
    return *this;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::AssignCopy(const basic_string& other)
{
    if (&other == this)
        return;
    if (other.is_external())
        AssignExternal(other.m_data, other.m_size);
    else
        assign(other.RawData(), other.m_size);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::AssignExternal(const TChar* text, size_t length)
{
    Destroy();
    if (text == nullptr)
    {
        // A null pointer would read as the inline mode.
        InitEmpty(this->m_label);
        return;
    }
    this->m_data = const_cast<TChar*>(text);
    this->m_capacity = 0;
    this->m_size = length;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::set_memory_label(MemLabelId label)
{
    if (label == this->m_label)
        return;
    if (this->m_data != nullptr && this->m_capacity != 0)
    {
        TChar* old = this->m_data;
        MemLabelId oldLabel = this->m_label;
        this->m_label = label;
        this->m_data = AllocateBuffer(this->m_capacity);
        std::memcpy(this->m_data, old, (this->m_size + 1) * sizeof(TChar));
        ContainerFree(old, oldLabel);
    }
    else
        this->m_label = label;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::reallocate(size_t n)
{
    const size_t inlineCapacity = size_t(kInlineCapacity);
    if (this->m_data == nullptr)
    {
        if (n <= inlineCapacity)
            return;
        TChar* p = AllocateBuffer(n);
        std::memcpy(p, this->m_buffer, (this->m_size + 1) * sizeof(TChar));
        this->m_data = p;
        this->m_capacity = n;
        return;
    }

    if (this->m_size > n)
        this->m_size = n;

    if (this->m_capacity != 0)
    {
        if (n > inlineCapacity)
        {
            size_t bytes = ContainerByteSize(n, sizeof(TChar), sizeof(TChar), this->m_label);
            this->m_data = static_cast<TChar*>(ContainerRealloc(this->m_data, bytes, 16, this->m_label, __FILE__, __LINE__));
            this->m_capacity = n;
            this->m_data[this->m_size] = 0;
        }
        else
        {
            TChar* old = this->m_data;
            this->m_data = nullptr;
            std::memcpy(this->m_buffer, old, this->m_size * sizeof(TChar));
            this->m_buffer[this->m_size] = 0;
            FreeBuffer(old);
        }
        return;
    }

    // External: copy the characters into storage of our own.
    const TChar* source = this->m_data;
    if (n <= inlineCapacity)
        this->m_data = nullptr;
    else
    {
        this->m_data = AllocateBuffer(n);
        this->m_capacity = n;
    }
    TChar* p = RawData();
    std::memcpy(p, source, this->m_size * sizeof(TChar));
    p[this->m_size] = 0;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::resize(size_t n, bool allowDouble)
{
    size_t cap = capacity();
    if (cap < n)
    {
        size_t doubled = cap * 2;
        reallocate(allowDouble && doubled > n ? doubled : n);
    }
    else
        CopyOnWrite();
    this->m_size = n;
    RawData()[n] = 0;
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::resize_filled(size_t n, TChar c)
{
    size_t old = this->m_size;
    resize(n);
    if (n > old)
        std::fill(RawData() + old, RawData() + n, c);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::clear()
{
    if (is_external())
        InitEmpty(this->m_label);
    else
    {
        this->m_size = 0;
        RawData()[0] = 0;
    }
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::AppendSlow(const TChar* text, size_t length)
{
    size_t size = this->m_size;
    if (length > max_size() - size)
        ContainerAllocationFailed(npos, this->m_label);
    // A source inside our own characters moves with them.
    bool inside = Inside(text, RawData(), size);
    size_t offset = inside ? size_t(text - RawData()) : 0;
    resize(size + length, true);
    TChar* p = RawData();
    if (inside)
        text = p + offset;
    if (length != 0)
        std::memmove(p + size, text, length * sizeof(TChar));
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::append(size_t count, TChar c)
{
    size_t size = this->m_size;
    if (count > max_size() - size)
        ContainerAllocationFailed(npos, this->m_label);
    resize(size + count, true);
    std::fill(RawData() + size, RawData() + size + count, c);
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::erase(size_t position, size_t count)
{
    size_t size = this->m_size;
    if (position >= size)
        return *this;
    if (count > size - position)
        count = size - position;
    if (count == 0)
        return *this;
    CopyOnWrite();
    TChar* p = RawData();
    std::memmove(p + position, p + position + count, (size - position - count + 1) * sizeof(TChar));
    this->m_size = size - count;
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::replace(size_t position, size_t count, const TChar* text, size_t length)
{
    size_t size = this->m_size;
    if (position > size)
        position = size;
    if (count > size - position)
        count = size - position;
    if (length > count && length - count > max_size() - size)
        ContainerAllocationFailed(npos, this->m_label);
    CopyOnWrite();

    // Replacement text inside our own characters would move under us: copy it first.
    enum
    {
        kStackBytes = 1999
    };
    TChar stackCopy[kStackBytes / sizeof(TChar)];
    TChar* heapCopy = nullptr;
    if (length != 0 && Inside(text, RawData(), size))
    {
        TChar* copy = stackCopy;
        if (length > sizeof(stackCopy) / sizeof(TChar))
            copy = heapCopy = static_cast<TChar*>(ContainerAlloc(ContainerByteSize(length, sizeof(TChar), 0, kMemTempAlloc), 16, kMemTempAlloc, __FILE__, __LINE__));
        std::memcpy(copy, text, length * sizeof(TChar));
        text = copy;
    }

    size_t tail = size - position - count;
    size_t newSize = size - count + length;
    if (length > count)
    {
        resize(newSize, true);
        TChar* p = RawData();
        std::memmove(p + position + length, p + position + count, tail * sizeof(TChar));
    }
    else
    {
        TChar* p = RawData();
        std::memmove(p + position + length, p + position + count, tail * sizeof(TChar));
        resize(newSize);
    }
    if (length != 0)
        std::memcpy(RawData() + position, text, length * sizeof(TChar));
    if (heapCopy != nullptr)
        ContainerFree(heapCopy, kMemTempAlloc);
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::insert(size_t position, size_t count, TChar c)
{
    size_t size = this->m_size;
    if (position > size)
        position = size;
    if (count > max_size() - size)
        ContainerAllocationFailed(npos, this->m_label);
    resize(size + count, true);
    TChar* p = RawData();
    std::memmove(p + position + count, p + position, (size - position) * sizeof(TChar));
    std::fill(p + position, p + position + count, c);
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage> basic_string<TChar, TStorage>::substr(size_t position, size_t count) const
{
    size_t size = this->m_size;
    if (position > size)
        position = size;
    if (count > size - position)
        count = size - position;
    return basic_string(RawData() + position, count, this->m_label);
}

template <typename TChar, typename TStorage>
void basic_string<TChar, TStorage>::swap(basic_string& other) noexcept
{
    TStorage& a = *this;
    TStorage& b = other;
    std::swap(a, b);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find(const TChar* text, size_t start, size_t length) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).find(text, start, length);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find(TChar c, size_t start) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).find(c, start);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::rfind(const TChar* text, size_t position, size_t length) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).rfind(text, position, length);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::rfind(TChar c, size_t position) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).rfind(c, position);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_first_of(const TChar* set, size_t start) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).find_first_of(set, start);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_last_of(const TChar* set, size_t position) const
{
    size_t size = this->m_size;
    if (size == 0 || set[0] == 0)
        return npos;
    const TChar* p = RawData();
    for (size_t i = std::min(position, size - 1) + 1; i-- > 0;)
    {
        for (const TChar* s = set; *s != 0; ++s)
        {
            if (*s == p[i])
                return i;
        }
    }
    return npos;
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_first_not_of(const TChar* set, size_t start) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).find_first_not_of(set, start);
}

template <typename TChar, typename TStorage>
size_t basic_string<TChar, TStorage>::find_last_not_of(const TChar* set, size_t position) const
{
    return std::basic_string_view<TChar>(RawData(), this->m_size).find_last_not_of(set, position);
}

template <typename TChar, typename TStorage>
int basic_string<TChar, TStorage>::compare(const TChar* text, StringCompareMode mode) const
{
    const TChar* p = RawData();
    size_t size = this->m_size;
    for (size_t i = 0;; ++i)
    {
        int b = Unit(text[i], mode);
        if (i == size)
            return -b;
        int a = Unit(p[i], mode);
        if (a != b)
            return a - b;
        if (b == 0)
            return 1; // a zero inside our characters: the text ended first
    }
}

template <typename TChar, typename TStorage>
int basic_string<TChar, TStorage>::compare(const basic_string& other, StringCompareMode mode) const
{
    const TChar* a = RawData();
    const TChar* b = other.RawData();
    size_t n = std::min(this->m_size, other.m_size);
    for (size_t i = 0; i < n; ++i)
    {
        int d = Unit(a[i], mode) - Unit(b[i], mode);
        if (d != 0)
            return d;
    }
    if (this->m_size == other.m_size)
        return 0;
    return this->m_size < other.m_size ? -1 : 1;
}

namespace
{
template <typename S>
S CaseMapped(const S& s, int (*map)(int))
{
    S result(s.data(), s.size(), s.get_memory_label());
    for (auto *p = result.begin(), *e = result.end(); p != e; ++p)
        *p = typename S::value_type(map(*p));
    return result;
}
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage> basic_string<TChar, TStorage>::ToUpper() const
{
    return CaseMapped(*this, &UpperAscii);
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage> basic_string<TChar, TStorage>::ToLower() const
{
    return CaseMapped(*this, &LowerAscii);
}

template class basic_string<char, StringStorageDefault<char>>;

namespace
{
string Concat(const char* a, size_t na, const char* b, size_t nb, MemLabelId label)
{
    string result(label);
    result.reserve(na + nb);
    result.append(a, na);
    result.append(b, nb);
    return result;
}
}

string operator+(const string& a, const char* b) { return Concat(a.data(), a.size(), b, string::Length(b), a.get_memory_label()); }
string operator+(const string& a, const string& b) { return Concat(a.data(), a.size(), b.data(), b.size(), a.get_memory_label()); }
string operator+(const char* a, const string& b) { return Concat(a, string::Length(a), b.data(), b.size(), b.get_memory_label()); }
string operator+(const string& a, char b) { return Concat(a.data(), a.size(), &b, 1, a.get_memory_label()); }
}

core::string ToLower(const core::string& s) { return s.ToLower(); }
core::string ToUpper(const core::string& s) { return s.ToUpper(); }

bool IsPathUnder(const core::string& path, const core::string& prefix)
{
    size_t sl = path.size(), pl = prefix.size();
    const char* s = path.data();
    const char* p = prefix.data();
    if (sl != 0 && s[sl - 1] == '/')
        --sl;
    if (pl != 0 && p[pl - 1] == '/')
        --pl;
    if (sl < pl)
        return false;
    if (pl == 0)
        return true;
    for (size_t i = 0; i < pl; ++i)
    {
        if (s[i] != '/' && core::LowerAscii((unsigned char)s[i]) != core::LowerAscii((unsigned char)p[i]))
            return false;
    }
    if (sl > pl)
        return s[pl] == '/' || p[pl - 1] == '/';
    return true;
}

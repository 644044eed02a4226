#pragma once
// The engine's byte string: carries its memory label, keeps up to 15 characters
// inline, and can refer to characters it does not own (an external reference).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ContainerMemory.h"

namespace core
{
enum StringCompareMode
{
    kComparisonCaseSensitive = 0,
    kComparisonIgnoreCase = 1,
};

// Field layout of the string. data null: characters in m_buffer. data set and
// m_capacity above 0: owned heap buffer of capacity + 1 bytes. data set and
// m_capacity 0: external reference to m_size characters.
template <typename TChar>
struct StringStorageDefault
{
    enum
    {
        kInlineCapacity = 16 / sizeof(TChar) - 1
    };

    TChar* m_data;
    union
    {
        TChar m_buffer[kInlineCapacity + 1];
        size_t m_capacity;
    };
    size_t m_size;
    MemLabelId m_label;
};

template <typename TChar, typename TStorage>
class basic_string : private TStorage
{
public:
    typedef TChar value_type;
    typedef TChar* iterator;
    typedef const TChar* const_iterator;
    typedef size_t size_type;
    static constexpr size_t npos = ~size_t(0);
    enum
    {
        kInlineCapacity = TStorage::kInlineCapacity
    };

    // ---- construction ----
    basic_string() { InitEmpty(kMemString); }
    explicit basic_string(MemLabelId label) { InitEmpty(label); }
    basic_string(const TChar* text) { InitFromCString(text); }
    basic_string(const TChar* text, MemLabelId label) { InitFromCStringWithLabel(text, label); }
    basic_string(const TChar* text, size_t length, MemLabelId label = kMemString) { InitFromChars(text, length, label); }
    // A template so that (text, 0) still means a length.
    template <typename P, std::enable_if_t<std::is_same_v<P, const TChar*> || std::is_same_v<P, TChar*>, int> = 0>
    basic_string(P first, P last, MemLabelId label = kMemString) { InitFromRangeWithLabel(first, last, label); }
    basic_string(size_t count, TChar c, MemLabelId label = kMemString)
    {
        InitEmpty(label);
        resize_filled(count, c);
    }
    explicit basic_string(std::basic_string_view<TChar> text, MemLabelId label = kMemString) { InitFromSpanWithLabel(text.data(), text.size(), label); }
    basic_string(const basic_string& other) { InitCopy(other); }
    basic_string(const basic_string& other, MemLabelId label) { InitCopyWithLabel(other, label); }
    basic_string(basic_string&& other) noexcept
    {
        this->m_label = other.m_label;
        StealFrom(other);
    }
    ~basic_string() { Destroy(); }

    void InitFromCString(const TChar* text) { InitFromCStringWithLabel(text, kMemString); }
    void InitFromCStringWithLabel(const TChar* text, MemLabelId label) { InitFromChars(text, text ? Length(text) : 0, label); }
    void InitFromChars(const TChar* text, size_t length, MemLabelId label)
    {
        InitEmpty(label);
        assign(text, length);
    }
    void InitFromSpanWithLabel(const TChar* text, size_t length, MemLabelId label) { InitFromChars(text, length, label); }
    void InitFromRangeWithLabel(const TChar* first, const TChar* last, MemLabelId label) { InitFromChars(first, size_t(last - first), label); }
    void InitCopy(const basic_string& other) { InitCopyWithLabel(other, other.m_label); }
    void InitCopyWithLabel(const basic_string& other, MemLabelId label)
    {
        InitEmpty(label);
        AssignCopy(other);
    }

    // Frees the heap buffer (heap mode only); the object is dead afterwards.
    void Destroy();
    // Frees an owned heap buffer and leaves an empty inline string.
    void deallocate();

    // ---- assignment ----
    basic_string& operator=(const basic_string& other)
    {
        AssignCopy(other);
        return *this;
    }
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const TChar* text) { return assign(text, Length(text)); }
    basic_string& operator=(std::basic_string_view<TChar> text) { return assign(text.data(), text.size()); }

    basic_string& assign(const TChar* text, size_t length);
    basic_string& assign(const TChar* text) { return assign(text, Length(text)); }
    basic_string& assign(const TChar* first, const TChar* last) { return assign(first, size_t(last - first)); }
    basic_string& assign(const basic_string& other)
    {
        AssignCopy(other);
        return *this;
    }
    // Keeps this string's label; an external source stays external.
    void AssignCopy(const basic_string& other);
    // Refers to the characters without copying; the caller keeps them alive.
    void AssignExternal(const TChar* text, size_t length);
    void AssignExternal(const TChar* text) { AssignExternal(text, Length(text)); }

    // ---- size and capacity ----
    size_t size() const { return this->m_size; }
    size_t length() const { return this->m_size; }
    bool empty() const { return this->m_size == 0; }
    size_t max_size() const { return (npos >> 1) / sizeof(TChar); }
    // Effective capacity: 15 inline, the stored capacity on the heap, the size when external.
    size_t capacity() const
    {
        if (this->m_data == nullptr)
            return kInlineCapacity;
        return this->m_capacity != 0 ? this->m_capacity : this->m_size;
    }
    bool is_external() const { return this->m_data != nullptr && this->m_capacity == 0; }
    bool is_inline() const { return this->m_data == nullptr; }
    bool owns_data() const { return !is_external(); }
    MemLabelId get_memory_label() const { return this->m_label; }
    // Moves an owned heap buffer over to the new label.
    void set_memory_label(MemLabelId label);

    void reserve(size_t n)
    {
        if (n >= capacity())
            reallocate(n);
    }
    void resize(size_t n, bool allowDouble = false);
    void resize_filled(size_t n, TChar c);
    void reallocate(size_t n);
    void clear();
    void shrink_to_fit() { reallocate(this->m_size); }

    // ---- access ----
    const TChar* c_str() const
    {
        // An external reference need not be terminated; take a terminated copy first.
        if (is_external())
            const_cast<basic_string*>(this)->reallocate(this->m_size);
        return RawData();
    }
    const TChar* data() const { return RawData(); }
    TChar* data() { return begin(); }
    iterator begin()
    {
        if (is_external())
            reallocate(this->m_size);
        return RawData();
    }
    iterator end() { return begin() + this->m_size; }
    const_iterator begin() const { return RawData(); }
    const_iterator end() const { return RawData() + this->m_size; }
    const_iterator cbegin() const { return RawData(); }
    const_iterator cend() const { return RawData() + this->m_size; }
    TChar& operator[](size_t i) { return begin()[i]; }
    const TChar& operator[](size_t i) const { return RawData()[i]; }
    TChar& front() { return begin()[0]; }
    const TChar& front() const { return RawData()[0]; }
    TChar& back() { return begin()[this->m_size - 1]; }
    const TChar& back() const { return RawData()[this->m_size - 1]; }
    operator std::basic_string_view<TChar>() const { return std::basic_string_view<TChar>(RawData(), this->m_size); }

    // ---- appending and editing ----
    basic_string& append(const TChar* text, size_t length)
    {
        size_t size = this->m_size;
        // Fast path: owned storage with room, so even a source inside it stays put.
        if (this->m_data != nullptr ? (this->m_capacity != 0 && length <= this->m_capacity - size) : length <= size_t(kInlineCapacity) - size)
        {
            TChar* p = RawData();
            std::memmove(p + size, text, length * sizeof(TChar));
            this->m_size = size + length;
            p[size + length] = 0;
            return *this;
        }
        return AppendSlow(text, length);
    }
    basic_string& append(const TChar* text) { return append(text, Length(text)); }
    basic_string& append(const basic_string& other) { return append(other.RawData(), other.m_size); }
    basic_string& append(const TChar* first, const TChar* last) { return append(first, size_t(last - first)); }
    basic_string& append(size_t count, TChar c);
    basic_string& append(std::basic_string_view<TChar> text) { return append(text.data(), text.size()); }
    void push_back(TChar c) { append(&c, 1); }
    void pop_back() { erase(this->m_size - 1, 1); }
    basic_string& operator+=(const basic_string& other) { return append(other.RawData(), other.m_size); }
    basic_string& operator+=(const TChar* text) { return append(text, Length(text)); }
    basic_string& operator+=(TChar c) { return append(&c, 1); }
    basic_string& operator+=(std::basic_string_view<TChar> text) { return append(text.data(), text.size()); }

    basic_string& erase(size_t position = 0, size_t count = npos);
    iterator erase(iterator first, iterator last)
    {
        size_t pos = size_t(first - RawData());
        erase(pos, size_t(last - first));
        return RawData() + pos;
    }
    basic_string& replace(size_t position, size_t count, const TChar* text, size_t length);
    basic_string& replace(size_t position, size_t count, const TChar* text) { return replace(position, count, text, Length(text)); }
    basic_string& replace(size_t position, size_t count, const basic_string& text) { return replace(position, count, text.RawData(), text.m_size); }
    basic_string& insert(size_t position, const TChar* text, size_t length) { return replace(position, 0, text, length); }
    basic_string& insert(size_t position, const TChar* text) { return replace(position, 0, text, Length(text)); }
    basic_string& insert(size_t position, const basic_string& text) { return replace(position, 0, text.RawData(), text.m_size); }
    basic_string& insert(size_t position, size_t count, TChar c);

    basic_string substr(size_t position = 0, size_t count = npos) const;
    void swap(basic_string& other) noexcept;

    // ---- searching ----
    size_t find(const TChar* text, size_t start, size_t length) const;
    size_t find(const TChar* text, size_t start = 0) const { return find(text, start, Length(text)); }
    size_t find(const basic_string& text, size_t start = 0) const { return find(text.RawData(), start, text.m_size); }
    size_t find(TChar c, size_t start = 0) const;
    size_t rfind(const TChar* text, size_t position, size_t length) const;
    size_t rfind(const TChar* text, size_t position = npos) const { return rfind(text, position, Length(text)); }
    size_t rfind(const basic_string& text, size_t position = npos) const { return rfind(text.RawData(), position, text.m_size); }
    size_t rfind(TChar c, size_t position = npos) const;
    size_t find_first_of(const TChar* set, size_t start = 0) const;
    size_t find_first_of(TChar c, size_t start = 0) const { return find(c, start); }
    size_t find_last_of(const TChar* set, size_t position = npos) const;
    size_t find_last_of(TChar c, size_t position = npos) const { return rfind(c, position); }
    size_t find_first_not_of(const TChar* set, size_t start = 0) const;
    size_t find_last_not_of(const TChar* set, size_t position = npos) const;
    bool starts_with(std::basic_string_view<TChar> prefix) const { return std::basic_string_view<TChar>(*this).starts_with(prefix); }
    bool ends_with(std::basic_string_view<TChar> suffix) const { return std::basic_string_view<TChar>(*this).ends_with(suffix); }
    bool contains(std::basic_string_view<TChar> text) const { return find(text.data(), 0, text.size()) != npos; }

    // ---- comparing ----
    // Byte difference of the first unequal character; mode 1 lowers ASCII letters first.
    int compare(const TChar* text, StringCompareMode mode = kComparisonCaseSensitive) const;
    int compare(const basic_string& other, StringCompareMode mode = kComparisonCaseSensitive) const;

    basic_string ToUpper() const;
    basic_string ToLower() const;

    static size_t Length(const TChar* text) { return std::char_traits<TChar>::length(text); }

private:
    const TChar* RawData() const { return this->m_data != nullptr ? this->m_data : this->m_buffer; }
    TChar* RawData() { return this->m_data != nullptr ? this->m_data : this->m_buffer; }
    void InitEmpty(MemLabelId label)
    {
        this->m_data = nullptr;
        this->m_buffer[0] = 0;
        this->m_size = 0;
        this->m_label = label;
    }
    void StealFrom(basic_string& other) noexcept;
    basic_string& AppendSlow(const TChar* text, size_t length);
    TChar* AllocateBuffer(size_t capacity);
    void FreeBuffer(TChar* p);
    void CopyOnWrite()
    {
        if (is_external())
            reallocate(this->m_size);
    }
};

typedef basic_string<char, StringStorageDefault<char>> string;
// A string holds no pointer into itself, so containers may move it by a byte copy.
template <typename TChar>
struct is_bitwise_relocatable<basic_string<TChar, StringStorageDefault<TChar>>> : std::true_type
{
};
extern template class basic_string<char, StringStorageDefault<char>>;

// ---- comparison operators ----
// Compares n bytes, Word <= n <= 2 * Word, as two possibly overlapping words.
template <typename Word>
inline bool HeadTailEqual(const unsigned char* p, const unsigned char* q, size_t n)
{
    Word x0, y0, x1, y1;
    std::memcpy(&x0, p, sizeof(Word));
    std::memcpy(&y0, q, sizeof(Word));
    std::memcpy(&x1, p + n - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, q + n - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

// Short texts are the common case; a word-wise check avoids a library call for them.
inline bool StringBytesEqual(const void* a, const void* b, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    if (n > 16)
        return std::memcmp(p, q, n) == 0;
    if (n >= 8)
        return HeadTailEqual<uint64_t>(p, q, n);
    if (n >= 4)
        return HeadTailEqual<uint32_t>(p, q, n);
    for (size_t i = 0; i < n; ++i)
    {
        if (p[i] != q[i])
            return false;
    }
    return true;
}

template <typename C, typename S>
inline bool operator==(const basic_string<C, S>& a, const basic_string<C, S>& b)
{
    return a.size() == b.size() && StringBytesEqual(a.data(), b.data(), a.size() * sizeof(C));
}
template <typename C, typename S>
inline bool operator==(const basic_string<C, S>& a, const C* b)
{
    return std::basic_string_view<C>(a) == std::basic_string_view<C>(b);
}
template <typename C, typename S>
inline bool operator==(const C* a, const basic_string<C, S>& b) { return b == a; }
template <typename C, typename S>
inline bool operator!=(const basic_string<C, S>& a, const basic_string<C, S>& b) { return !(a == b); }
template <typename C, typename S>
inline bool operator!=(const basic_string<C, S>& a, const C* b) { return !(a == b); }
template <typename C, typename S>
inline bool operator!=(const C* a, const basic_string<C, S>& b) { return !(b == a); }

// First unequal byte as unsigned values; an equal prefix orders the shorter first.
template <typename C, typename S>
inline bool operator<(const basic_string<C, S>& a, const basic_string<C, S>& b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int r = std::memcmp(a.data(), b.data(), n * sizeof(C));
    return r != 0 ? r < 0 : a.size() < b.size();
}
template <typename C, typename S>
inline bool operator>(const basic_string<C, S>& a, const basic_string<C, S>& b) { return b < a; }
template <typename C, typename S>
inline bool operator<=(const basic_string<C, S>& a, const basic_string<C, S>& b) { return !(b < a); }
template <typename C, typename S>
inline bool operator>=(const basic_string<C, S>& a, const basic_string<C, S>& b) { return !(a < b); }

// ---- concatenation ----
string operator+(const string& a, const char* b);
string operator+(const string& a, const string& b);
string operator+(const char* a, const string& b);
string operator+(const string& a, char b);
}

core::string ToLower(const core::string& s);
core::string ToUpper(const core::string& s);
// Whether a path lies under a folder prefix such as "Assets/", ignoring ASCII case.
bool IsPathUnder(const core::string& path, const core::string& prefix);

// What the serializer benchmarks share: the game's save records and a writer and reader of
// the binary format's bytes written by hand, the baseline the serializer is measured against.
#pragma once
#include <cstring>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Serializer/Core/SerializationUtility.h"

namespace savebench
{
using namespace vexrt;
#define VX_MEMBERS_LevelData(F, S, M, X) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(bool, allGoalsMet, FieldAttr::Public) \
    F(int32_t, bestCollected, FieldAttr::Public) \
    F(int32_t, fewestDeaths, FieldAttr::Public) \
    F(float, bestTime, FieldAttr::Public) \
    F(int32_t, bestScore, FieldAttr::Public)
class LevelData : public Object
{
    VX_CLASS(LevelData, Object, "Brellix", "LevelData", "Bench.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_SettingsData(F, S, M, X) \
    F(bool, showTimer, FieldAttr::Public) \
    F(bool, showDeathCounter, FieldAttr::Public) \
    F(bool, showThirdDisplay, FieldAttr::Public) \
    F(String*, bindings, FieldAttr::Public) \
    F(float, volume1, FieldAttr::Public) \
    F(float, volume2, FieldAttr::Public) \
    F(float, volume3, FieldAttr::Public) \
    F(int32_t, language, FieldAttr::Public) \
    F(bool, checkpointsOff, FieldAttr::Public)
class SettingsData : public Object
{
    VX_CLASS(SettingsData, Object, "Brellix", "SettingsData", "Bench.dll", TypeAttr::Public | TypeAttr::Serializable)
};
} // namespace savebench

namespace savebench
{
const char16_t kLevelType[] = u"Brellix.LevelData, Bench";
const char16_t kSettingsType[] = u"Brellix.SettingsData, Bench";


struct HandWriter
{
    std::vector<uint8_t> bytes;
    void Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Int(int32_t v) { Raw(&v, 4); }
    void Text(const char16_t* chars, int32_t n)
    {
        bytes.push_back(1);
        Int(n);
        Raw(chars, size_t(n) * 2);
    }
    template <size_t N>
    void Name(const char16_t (&name)[N])
    {
        Text(name, int32_t(N - 1));
    }
    template <size_t N>
    void Begin(const char16_t (&type)[N])
    {
        bytes.push_back(0x02);
        bytes.push_back(0x2F);
        Int(0);
        Name(type);
        Int(0);
    }
    template <size_t N>
    void Bool(const char16_t (&name)[N], bool v)
    {
        bytes.push_back(43);
        Name(name);
        bytes.push_back(v ? 1 : 0);
    }
    template <size_t N>
    void Int32(const char16_t (&name)[N], int32_t v)
    {
        bytes.push_back(23);
        Name(name);
        Int(v);
    }
    template <size_t N>
    void Single(const char16_t (&name)[N], float v)
    {
        bytes.push_back(31);
        Name(name);
        Raw(&v, 4);
    }
    template <size_t N>
    void Str(const char16_t (&name)[N], const String* v)
    {
        if (!v)
        {
            bytes.push_back(45);
            Name(name);
            return;
        }
        bytes.push_back(39);
        Name(name);
        Text(v->Chars(), v->Length());
    }
    ArrayOf<uint8_t>* Finish()
    {
        bytes.push_back(0x05);
        auto* out = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
        std::memcpy(out->Elements(), bytes.data(), bytes.size());
        bytes.clear();
        return out;
    }
};

// Parses what the hand writer lays, checking every code, name and the type; null on a mismatch.
struct HandReader
{
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    bool Need(size_t n)
    {
        ok = ok && size_t(end - p) >= n;
        return ok;
    }
    uint8_t Byte() { return Need(1) ? *p++ : 0; }
    int32_t Int()
    {
        int32_t v = 0;
        if (Need(4))
            std::memcpy(&v, p, 4), p += 4;
        return v;
    }
    template <size_t N>
    void Expect(const char16_t (&text)[N])
    {
        if (Byte() != 1 || Int() != int32_t(N - 1) || !Need((N - 1) * 2) || std::memcmp(p, text, (N - 1) * 2) != 0)
            ok = false;
        else
            p += (N - 1) * 2;
    }
    template <size_t N>
    void Entry(uint8_t code, const char16_t (&name)[N])
    {
        if (Byte() != code)
            ok = false;
        Expect(name);
    }
    template <size_t N>
    void Begin(const char16_t (&type)[N])
    {
        if (Byte() != 0x02 || Byte() != 0x2F || Int() != 0)
            ok = false;
        Expect(type);
        Int();
    }
    template <size_t N>
    bool Bool(const char16_t (&name)[N])
    {
        Entry(43, name);
        return Byte() != 0;
    }
    template <size_t N>
    int32_t Int32(const char16_t (&name)[N])
    {
        Entry(23, name);
        return Int();
    }
    template <size_t N>
    float Single(const char16_t (&name)[N])
    {
        Entry(31, name);
        float v = 0;
        if (Need(4))
            std::memcpy(&v, p, 4), p += 4;
        return v;
    }
    template <size_t N>
    String* Str(const char16_t (&name)[N])
    {
        uint8_t code = Need(1) ? *p : 0;
        if (code == 45)
        {
            Entry(45, name);
            return nullptr;
        }
        Entry(39, name);
        if (Byte() != 1)
            ok = false;
        int32_t n = Int();
        if (n < 0 || !Need(size_t(n) * 2))
            return nullptr;
        String* s = NewString(n);
        std::memcpy(s->Chars(), p, size_t(n) * 2);
        p += size_t(n) * 2;
        return s;
    }
    bool End() { return Byte() == 0x05 && ok; }
};

// A level record's members, as the record's node holds them.
inline void WriteLevelFields(HandWriter& w, LevelData* l)
{
    w.Bool(u"isCompleted", l->isCompleted);
    w.Bool(u"allGoalsMet", l->allGoalsMet);
    w.Int32(u"bestCollected", l->bestCollected);
    w.Int32(u"fewestDeaths", l->fewestDeaths);
    w.Single(u"bestTime", l->bestTime);
    w.Int32(u"bestScore", l->bestScore);
}
inline void ReadLevelFields(HandReader& r, LevelData* l)
{
    l->isCompleted = r.Bool(u"isCompleted");
    l->allGoalsMet = r.Bool(u"allGoalsMet");
    l->bestCollected = r.Int32(u"bestCollected");
    l->fewestDeaths = r.Int32(u"fewestDeaths");
    l->bestTime = r.Single(u"bestTime");
    l->bestScore = r.Int32(u"bestScore");
}

// The serializer's side: the typed entry points in the binary format.
template <class T>
ArrayOf<uint8_t>* OurSave(T* value)
{
    return Parvex::Serialization::SerializationUtility::SerializeValue<T*>(value, Parvex::Serialization::DataFormat::Binary, nullptr);
}
template <class T>
T* OurLoad(ArrayOf<uint8_t>* bytes)
{
    return Parvex::Serialization::SerializationUtility::DeserializeValue<T*>(bytes, Parvex::Serialization::DataFormat::Binary, nullptr);
}

inline bool Same(ArrayOf<uint8_t>* a, ArrayOf<uint8_t>* b)
{
    return a && b && a->Length() == b->Length() && std::memcmp(a->Elements(), b->Elements(), a->Length()) == 0;
}
} // namespace savebench

#pragma once
// Scene and shared-assets files laid out byte by byte: format version 17, little-endian,
// no type trees. Each object's bytes are written field by field from its stored layout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct StoredBytes
{
    std::vector<uint8_t> bytes;

    StoredBytes& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    StoredBytes& u16(uint16_t v) { return Put(v, 2); }
    StoredBytes& u32(uint32_t v) { return Put(v, 4); }
    StoredBytes& i64(int64_t v) { return Put(uint64_t(v), 8); }
    StoredBytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    StoredBytes& align()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    // Length, characters, then alignment.
    StoredBytes& str(const std::string& s)
    {
        u32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return align();
    }
    // A reference: file ID (0 this file, n the n-th external) and path ID.
    StoredBytes& pptr(int32_t fileID, int64_t pathID) { return u32(uint32_t(fileID)).i64(pathID); }

private:
    StoredBytes& Put(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
};

// GameObject (version 6): components, layer, name, tag, active.
inline StoredBytes GameObjectBytes(const char* name, const std::vector<int64_t>& components, bool active = true)
{
    StoredBytes b;
    b.u32(uint32_t(components.size()));
    for (int64_t c : components)
        b.pptr(0, c);
    b.align().u32(0).str(name).u16(0).u8(active ? 1 : 0);
    return b;
}

// Transform: game object, rotation, position, scale, children, father.
inline StoredBytes TransformBytes(int64_t gameObject, const std::vector<int64_t>& children, int64_t father)
{
    StoredBytes b;
    b.pptr(0, gameObject);
    b.f32(0).f32(0).f32(0).f32(1);
    b.f32(1).f32(2).f32(3);
    b.f32(1).f32(1).f32(1);
    b.u32(uint32_t(children.size()));
    for (int64_t c : children)
        b.pptr(0, c);
    b.align().pptr(0, father);
    return b;
}

inline StoredBytes TextAssetBytes(const char* name, const char* text)
{
    StoredBytes b;
    b.str(name).str(text);
    return b;
}

class SceneFileBytes
{
public:
    void Add(int64_t localID, int32_t classID, const StoredBytes& data) { m_Objects.push_back({localID, classID, data.bytes}); }
    // The file a reference's file ID n (from 1) names.
    void AddExternal(const std::string& path) { m_Externals.push_back(path); }

    std::vector<uint8_t> Build() const
    {
        std::vector<int32_t> classes;
        for (const Object& o : m_Objects)
            if (std::find(classes.begin(), classes.end(), o.classID) == classes.end())
                classes.push_back(o.classID);
        StoredBytes m;
        const char version[] = "2018.4.10v1\n2";
        m.bytes.insert(m.bytes.end(), version, version + sizeof(version));
        m.u32(9).u8(0).u32(uint32_t(classes.size()));
        for (int32_t c : classes)
        {
            m.u32(uint32_t(c)).u8(0).u16(0xFFFF);
            // A script behaviour's type carries its script's hash before the type's own.
            m.bytes.insert(m.bytes.end(), c == 114 ? 32 : 16, 0);
        }
        m.u32(uint32_t(m_Objects.size()));
        uint32_t start = 0;
        std::vector<uint32_t> starts;
        for (const Object& o : m_Objects)
        {
            m.align();
            const uint32_t typeIndex = uint32_t(std::find(classes.begin(), classes.end(), o.classID) - classes.begin());
            m.i64(o.localID).u32(start).u32(uint32_t(o.data.size())).u32(typeIndex);
            starts.push_back(start);
            start = (start + uint32_t(o.data.size()) + 7) & ~7u;
        }
        // No script types; each external: no asset path, a zero hash and type, its path.
        m.u32(0).u32(uint32_t(m_Externals.size()));
        for (const std::string& path : m_Externals)
        {
            m.u8(0).bytes.insert(m.bytes.end(), 20, 0);
            m.bytes.insert(m.bytes.end(), path.begin(), path.end());
            m.u8(0);
        }
        m.u8(0);
        const uint32_t dataOffset = uint32_t((20 + m.bytes.size() + 15) & ~size_t(15));
        std::vector<uint8_t> file;
        auto big = [&](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8)
                file.push_back(uint8_t(v >> s));
        };
        big(uint32_t(m.bytes.size()));
        big(dataOffset + start);
        big(17);
        big(dataOffset);
        file.insert(file.end(), 4, 0);
        file.insert(file.end(), m.bytes.begin(), m.bytes.end());
        file.resize(dataOffset + start, 0);
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (!m_Objects[i].data.empty())
                std::memcpy(file.data() + dataOffset + starts[i], m_Objects[i].data.data(), m_Objects[i].data.size());
        return file;
    }

    bool WriteTo(const std::string& path) const
    {
        std::vector<uint8_t> bytes = Build();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    struct Object
    {
        int64_t localID;
        int32_t classID;
        std::vector<uint8_t> data;
    };
    std::vector<Object> m_Objects;
    std::vector<std::string> m_Externals;
};

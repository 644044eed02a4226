#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include "Host/GI/KitData.h"

using namespace host::gi;

namespace
{
class VectorStream : public Geo::IGeoStream
{
public:
    size_t Read(void*, size_t, size_t) override { return 0; }
    size_t Write(const void* source, size_t size, size_t count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + size * count);
        return count;
    }
    uint64_t Tell() const override { return bytes.size(); }
    bool Seek(uint64_t) override { return false; }
    bool IsEof() const override { return true; }
    bool IsOk() const override { return true; }
    std::vector<uint8_t> bytes;
};

std::string RelativePath(const uint8_t key[16], const char* extension)
{
    char digits[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(digits + i * 2, 3, "%02x", key[i]);
    return std::string(digits, 2) + "/" + digits + "." + extension;
}

// A block of the given bytes; the structures borrow the bytes while they are written.
Enlighten::DataBlock Borrow(std::vector<uint8_t>& bytes)
{
    Enlighten::DataBlock block;
    block.m_Platform = 5;
    block.m_Length = int32_t(bytes.size());
    block.m_DataStart = bytes.empty() ? nullptr : bytes.data();
    return block;
}

template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
} // namespace

GIFileList WriteGISystemFiles(const GISystemFiles& s)
{
    GIFileList files;
    std::vector<uint8_t> clusters;
    Append(clusters, s.clusterCount);
    for (uint32_t i = 0; i < s.clusterCount; ++i)
        for (size_t c = 0; c < 4; ++c)
            Append(clusters, c < 3 && size_t(i) * 3 + c < s.pointNormals.size() ? s.pointNormals[size_t(i) * 3 + c] : 0.0f);
    // The points' positions, laid as their normals, in the workspace's section with flag 2.
    std::vector<uint8_t> positions;
    if (!s.pointPositions.empty())
    {
        Append(positions, s.clusterCount);
        for (uint32_t i = 0; i < s.clusterCount; ++i)
            for (size_t c = 0; c < 4; ++c)
                Append(positions, c < 3 && size_t(i) * 3 + c < s.pointPositions.size() ? s.pointPositions[size_t(i) * 3 + c] : 0.0f);
    }
    std::vector<uint8_t> texels, weights, map = s.materialMap;
    for (uint32_t t : s.texelPoints)
        Append(texels, t);
    if (!s.weights.empty())
    {
        Append(weights, uint32_t(s.weights.size()));
        for (const GIBounceWeight& w : s.weights)
        {
            Append(weights, w.to);
            Append(weights, w.from);
            Append(weights, w.weight);
        }
    }
    {
        Enlighten::InputWorkspace w;
        std::memcpy(w.m_Header, s.guid, 16);
        w.m_Main = Borrow(clusters);
        w.m_Sections[0] = Borrow(positions);
        VectorStream out;
        Enlighten::WriteInputWorkspace(out, w);
        files.push_back({RelativePath(s.key, "iws.neo"), out.bytes});
    }
    {
        std::vector<uint8_t> vis;
        Append(vis, int32_t(s.visibility.size()));
        vis.insert(vis.end(), s.visibility.begin(), s.visibility.end());
        files.push_back({RelativePath(s.key, "vis"), vis});
    }
    {
        Enlighten::RadSystemCore c;
        std::memcpy(c.m_Header, s.guid, 16);
        std::memcpy(c.m_Header + 16, &s.outputWidth, 4);
        std::memcpy(c.m_Header + 20, &s.outputHeight, 4);
        c.m_Main = Borrow(texels);
        c.m_Sections[1] = Borrow(weights);
        VectorStream out;
        Enlighten::WriteRadSystemCore(out, c);
        files.push_back({RelativePath(s.key, "rsc.neo"), out.bytes});
    }
    {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        texture->Resize(s.rgbxWidth, s.rgbxHeight);
        VectorStream out;
        texture->Save(out);
        texture->Release();
        files.push_back({RelativePath(s.key, "rgb"), out.bytes});
    }
    {
        std::vector<uint8_t> ecm;
        Append(ecm, s.ecmWidth);
        Append(ecm, s.ecmHeight);
        for (uint32_t v : s.ecm)
            Append(ecm, v);
        files.push_back({RelativePath(s.key, "ecm"), ecm});
    }
    {
        Enlighten::ClusterAlbedoWorkspaceMaterialData d;
        std::memcpy(d.m_Header, s.guid, 16);
        d.m_Blocks[0] = Borrow(clusters);
        d.m_Blocks[1] = Borrow(map);
        VectorStream out;
        Enlighten::WriteClusterAlbedoWorkspaceMaterialData(out, d);
        files.push_back({RelativePath(s.key, "caw"), out.bytes});
    }
    return files;
}

GIFileList WriteGIProbeSetFiles(const GIProbeSetFiles& p)
{
    GIFileList files;
    {
        Enlighten::RadProbeSetCore c;
        std::memcpy(c.m_Header, p.guid, 16);
        const int32_t count = int32_t(p.positions.size() / 4);
        std::memcpy(c.m_Header + 16, &count, 4);
        VectorStream out;
        Enlighten::WriteRadProbeSetCore(out, c);
        files.push_back({RelativePath(p.key, "rpc.neo"), out.bytes});
    }
    std::vector<uint8_t> pos;
    Append(pos, uint32_t(p.positions.size() / 4));
    for (size_t i = 0; i < p.positions.size() / 4 * 4; ++i)
        Append(pos, p.positions[i]);
    files.push_back({RelativePath(p.key, "pos"), pos});
    return files;
}

bool SaveGIFiles(const std::string& folder, const GIFileList& files)
{
    for (const auto& [relative, bytes] : files)
    {
        ::mkdir((folder + "/" + relative.substr(0, 2)).c_str(), 0755);
        FILE* f = std::fopen((folder + "/" + relative).c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok)
            return false;
    }
    return true;
}

#pragma once
// The GI data files of a system (six) and of a probe set (two): their names under a scene's
// GI data folder, the paged stream the kit's readers read a file through, and one loader per
// kind.
#include <cstdint>
#include "Host/GI/GeoCore.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

// "neo" for -1 and 5, "ref" 0, "sse" 1, else "nil".
const char* GetDataPlatformName(int32_t platform);
// "3f/3fa0....rsc.neo": the key's first two digits, "/", its 32 digits, ".", the extension.
core::string GetGIFileRelativePath(const Hash128& key, const char* extension);
core::string GetGIFileAbsolutePath(const char* folder, const core::string& relativePath);
bool OpenGIFile(FileAccessor& accessor, const char* folder, const core::string& relativePath, bool quiet);

// Lets the kit's readers read an open engine file, through one 4096-byte page.
class VexalGeoStream : public host::gi::Geo::IGeoStream
{
public:
    static constexpr uint64_t kPageSize = 4096;
    static constexpr uint64_t kMaxFileCall = 0x20000000;

    explicit VexalGeoStream(FileAccessor& accessor);
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    uint64_t Tell() const override { return m_Position; }
    bool Seek(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override
    {
        LearnLength();
        return m_Eof;
    }
    bool IsOk() const override { return m_Ok; }
    uint64_t Length() const override
    {
        LearnLength();
        return m_Length;
    }
    bool WriteBackPage();

private:
    // The length is asked of the file only when a reader needs it: most files end inside their
    // first page, whose short read tells it.
    void LearnLength() const;
    void KnowLength(uint64_t length) const
    {
        m_Length = length;
        m_LengthKnown = true;
        NoteEnd();
    }
    void NoteEnd() const
    {
        if (m_LengthKnown)
            m_Eof = m_Position >= m_Length;
    }

    FileAccessor& m_Accessor;
    bool m_Ok = true;
    mutable bool m_Eof = false;
    mutable bool m_LengthKnown = false;
    uint64_t m_Position = 0;
    uint64_t m_PageStart = 0;
    uint64_t m_PageLength = 0;
    mutable uint64_t m_Length = 0;
    uint8_t m_Page[kPageSize];
};

// Each loader: false when the file does not open or (quiet off) cannot be read; with quiet
// on, a file that opens but cannot be read gives true and a null result.
bool LoadInputWorkspaceFile(host::gi::Enlighten::InputWorkspace*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadVisibilityFile(void*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadRadSystemCoreFile(host::gi::Enlighten::RadSystemCore*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadRGBXTextureFile(host::gi::Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadEcmFile(EcmGrid*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadClusterAlbedoFile(host::gi::Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadRadProbeSetCoreFile(host::gi::Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);
bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet);

// The "ecm" content into an empty grid; false on a short or damaged file.
bool ReadEcmGrid(EcmGrid& grid, host::gi::Geo::IGeoInputStream& stream);

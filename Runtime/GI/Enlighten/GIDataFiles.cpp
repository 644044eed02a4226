#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Host/GI/KitData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

using namespace host::gi;

namespace
{
// Only the system core's section with flag 4 is needed at run time.
constexpr uint32_t kRadSystemCoreSections = 4;

// Room for every kind's name with its platform suffix, and the terminator.
constexpr size_t kRelativePathRoom = 64;

// The relative path into `out`, terminated; its length, or 0 when the extension does not fit.
// Formed on the stack: a path's allocations were a fair share of opening a small file.
size_t FormatGIFileRelativePath(const Hash128& key, std::string_view extension, std::string_view suffix, char* out)
{
    constexpr size_t kHead = 2 + 1 + 32 + 1;
    if (kHead + extension.size() + (suffix.empty() ? 0 : suffix.size() + 1) >= kRelativePathRoom)
        return 0;
    BytesToHex(key.hashData.bytes, 16, out + 3);
    out[0] = out[3];
    out[1] = out[4];
    out[2] = '/';
    out[kHead - 1] = '.';
    size_t length = kHead;
    std::memcpy(out + length, extension.data(), extension.size());
    length += extension.size();
    if (!suffix.empty())
    {
        out[length++] = '.';
        std::memcpy(out + length, suffix.data(), suffix.size());
        length += suffix.size();
    }
    out[length] = 0;
    return length;
}

core::string AbsolutePath(const char* folder, std::string_view relativePath)
{
    core::string joined = JoinPath(folder, relativePath);
    VirtualFileSystem* files = GetFileSystem();
    if (files == nullptr || files->IsAbsolutePath(folder))
        return joined;
    return files->ToAbsolutePath(joined.c_str());
}

bool OpenAbsolute(FileAccessor& accessor, const char* absolutePath, const char* relativePath, bool quiet)
{
    FileSystemEntry entry(absolutePath);
    if (accessor.Open(entry, kFileOpenRead, 3))
        return true;
    if (!quiet)
        ErrorString(Format("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath, absolutePath).c_str());
    return false;
}

// `relativePath` is terminated. Under an absolute folder the path is joined on the stack, as
// JoinPath would join it.
bool OpenFile(FileAccessor& accessor, const char* folder, std::string_view relativePath, bool quiet)
{
    const std::string_view head(folder);
    VirtualFileSystem* files = GetFileSystem();
    const bool plain = !head.empty() && !relativePath.empty() && relativePath.front() != '/';
    if (char path[512]; plain && head.size() + relativePath.size() + 2 <= sizeof(path) && (files == nullptr || files->IsAbsolutePath(folder)))
    {
        size_t length = head.size();
        std::memcpy(path, head.data(), length);
        if (head.back() != '/')
            path[length++] = '/';
        std::memcpy(path + length, relativePath.data(), relativePath.size() + 1);
        return OpenAbsolute(accessor, path, relativePath.data(), quiet);
    }
    const core::string absolute = AbsolutePath(folder, relativePath);
    return OpenAbsolute(accessor, absolute.c_str(), relativePath.data(), quiet);
}

// Opens, reads with `read` and reports as every loader does.
template <class T, class ReadFunction>
bool LoadGIFile(T*& out, const char* folder, const Hash128& key, const char* kind, bool platformSuffix, int32_t platform, bool quiet, ReadFunction read)
{
    out = nullptr;
    char relative[kRelativePathRoom];
    const size_t length = FormatGIFileRelativePath(key, kind, platformSuffix ? GetDataPlatformName(platform) : "", relative);
    FileAccessor accessor;
    if (!OpenFile(accessor, folder, std::string_view(relative, length), quiet))
        return false;
    VexalGeoStream stream(accessor);
    T* result = read(stream);
    if (result == nullptr)
    {
        if (quiet)
            return true;
        ErrorString(Format("Failed reading from: '%s'.\n", relative).c_str());
        return false;
    }
    out = result;
    return true;
}
} // namespace

const char* GetDataPlatformName(int32_t platform)
{
    switch (platform)
    {
        case -1:
        case 5: return "neo";
        case 0: return "ref";
        case 1: return "sse";
        default: return "nil";
    }
}

core::string GetGIFileRelativePath(const Hash128& key, const char* extension)
{
    char path[kRelativePathRoom];
    if (const size_t length = FormatGIFileRelativePath(key, extension, "", path); length != 0)
        return core::string(path, length, kMemString);
    core::string longer(path, FormatGIFileRelativePath(key, "", "", path), kMemString);
    longer += extension;
    return longer;
}

core::string GetGIFileAbsolutePath(const char* folder, const core::string& relativePath) { return AbsolutePath(folder, relativePath.c_str()); }

bool OpenGIFile(FileAccessor& accessor, const char* folder, const core::string& relativePath, bool quiet)
{
    return OpenFile(accessor, folder, std::string_view(relativePath.c_str(), relativePath.size()), quiet);
}

VexalGeoStream::VexalGeoStream(FileAccessor& accessor) : m_Accessor(accessor) {}

void VexalGeoStream::LearnLength() const
{
    if (!m_LengthKnown)
        KnowLength(m_Accessor.Size());
}

size_t VexalGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    // The size and the end of the range are formed in 64 bits and refused when they wrap.
    if (elementSize != 0 && count > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    if (n == 0)
        return 0;
    if (n > UINT64_MAX - m_Position)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t end = m_Position + n;
    const bool buffered = m_Position >= m_PageStart && end <= m_PageStart + m_PageLength;
    if (!buffered)
    {
        const uint64_t page = m_Position & ~(kPageSize - 1);
        if (end <= page + kPageSize)
        {
            // Past a known end there is nothing to ask for: the last page is read short.
            const uint64_t want = m_LengthKnown && m_Length > page ? std::min(kPageSize, m_Length - page) : kPageSize;
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(page, want, m_Page, got))
            {
                m_PageLength = 0;
                m_Ok = false;
                return 0;
            }
            m_PageStart = page;
            m_PageLength = got;
            // A short page is the file's last.
            if (got < want)
                KnowLength(page + got);
        }
    }
    if (m_Position >= m_PageStart && end <= m_PageStart + m_PageLength)
    {
        std::memcpy(destination, m_Page + (m_Position - m_PageStart), size_t(n));
        m_Position = end;
        NoteEnd();
        return count;
    }
    // The page's bytes at the start of the range are not asked of the file again.
    uint64_t done = 0;
    if (m_Position >= m_PageStart && m_Position < m_PageStart + m_PageLength)
    {
        done = m_PageStart + m_PageLength - m_Position;
        std::memcpy(destination, m_Page + (m_Position - m_PageStart), size_t(done));
        m_Position += done;
    }
    // At a known end the file has nothing more to deliver; readers that read to the end
    // meet this once per file, so it is not asked.
    if (m_LengthKnown && m_Position >= m_Length)
    {
        m_Ok = false;
        NoteEnd();
        return 0;
    }
    while (done < n)
    {
        const uint64_t want = std::min(n - done, kMaxFileCall);
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_Position, want, static_cast<uint8_t*>(destination) + done, got) || got == 0)
        {
            m_Ok = false;
            NoteEnd();
            return 0;
        }
        m_Position += got;
        done += got;
    }
    NoteEnd();
    return count;
}

bool VexalGeoStream::WriteBackPage()
{
    if (m_PageLength > 0)
    {
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(m_PageStart, m_PageLength, m_Page, written) || written != m_PageLength)
        {
            m_Ok = false;
            return false;
        }
    }
    m_PageLength = 0;
    return true;
}

size_t VexalGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    if (elementSize != 0 && count > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = uint64_t(elementSize) * count;
    auto fitsPage = [&] { return m_Position >= m_PageStart && m_Position <= m_PageStart + m_PageLength && m_Position + n <= m_PageStart + kPageSize; };
    auto copyIntoPage = [&] {
        std::memcpy(m_Page + (m_Position - m_PageStart), source, size_t(n));
        m_PageLength = std::max(m_PageLength, m_Position + n - m_PageStart);
        m_Position += n;
        return count;
    };
    if (fitsPage())
        return copyIntoPage();
    if (!WriteBackPage())
        return 0;
    m_PageStart = m_Position;
    if (n <= kPageSize)
        return copyIntoPage();
    uint64_t done = 0;
    while (done < n)
    {
        const uint64_t want = std::min(n - done, kMaxFileCall);
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(m_Position, want, static_cast<const uint8_t*>(source) + done, written) || written == 0)
        {
            m_Ok = false;
            return 0;
        }
        m_Position += written;
        done += written;
    }
    return count;
}

bool ReadEcmGrid(EcmGrid& grid, Geo::IGeoInputStream& stream)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    // A negative side is damage, not an empty grid; the product is formed in 64 bits.
    if (width < 0 || height < 0)
        return false;
    grid.width = width;
    grid.height = height;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (count == 0)
        return true;
    if (!Geo::StreamHolds(stream, count * 4))
        return false;
    grid.values = static_cast<uint32_t*>(VX_MALLOC_ALIGNED(kMemGI, size_t(count) * 4, 16));
    return grid.values != nullptr && stream.Read(grid.values, 4, size_t(count)) == size_t(count);
}

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "iws", true, platform, quiet, [](VexalGeoStream& s) { return Enlighten::ReadInputWorkspace(s, Enlighten::kAllSections); });
}

bool LoadVisibilityFile(void*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "vis", false, platform, quiet, [](VexalGeoStream& s) { return Enlighten::ReadVisibilityData(s); });
}

bool LoadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "rsc", true, platform, quiet, [](VexalGeoStream& s) { return Enlighten::ReadRadSystemCore(s, kRadSystemCoreSections); });
}

bool LoadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "rgb", false, platform, quiet, [](VexalGeoStream& s) -> Geo::GeoRGBXTexture* {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        if (texture != nullptr && !texture->Load(s, -1))
        {
            texture->Release();
            return nullptr;
        }
        return texture;
    });
}

bool LoadEcmFile(EcmGrid*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "ecm", false, platform, quiet, [](VexalGeoStream& s) -> EcmGrid* {
        EcmGrid* grid = new (VX_MALLOC_ALIGNED(kMemGI, sizeof(EcmGrid), 16)) EcmGrid();
        if (!ReadEcmGrid(*grid, s))
        {
            DestroyEcmGrid(grid);
            return nullptr;
        }
        return grid;
    });
}

bool LoadClusterAlbedoFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "caw", false, platform, quiet, [](VexalGeoStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); });
}

bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "rpc", true, platform, quiet, [](VexalGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s, Enlighten::kAllSections); });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const char* folder, const Hash128& key, int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, key, "pos", false, platform, quiet, [](VexalGeoStream& s) -> ProbeSetPositions* {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        if (positions != nullptr && !positions->Read(s))
        {
            ProbeSetPositions::Destroy(positions);
            return nullptr;
        }
        return positions;
    });
}

// The GI data files laid out byte by byte: names and folders, the paged stream, each kind's
// reader with skipped sections, empty blocks and blocks across pages, and every damaged
// length refused with its message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

using namespace host::gi;

namespace
{
// Little-endian pieces the fixtures are spelled with.
std::string U8(uint8_t v) { return std::string(1, char(v)); }
std::string U16(uint16_t v) { return U8(uint8_t(v)) + U8(uint8_t(v >> 8)); }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
std::string Bytes(size_t n, uint8_t v) { return std::string(n, char(v)); }
// The block file signature 0xAD105174, low byte first.
const std::string kSignature = "\x74\x51\x10\xAD";
std::string Block(uint16_t kitValue, int32_t length, const std::string& bytes) { return U16(kitValue) + U16(5) + U32(uint32_t(length)) + bytes; }
std::string Header(size_t size, uint8_t guidByte)
{
    std::string h = Bytes(16, guidByte);
    return h + Bytes(size - 16, 0);
}

Hash128 KeyWithFirstBytes(uint8_t a, uint8_t b)
{
    Hash128 key;
    for (int i = 0; i < 16; ++i)
        key.hashData.bytes[i] = uint8_t(0x10 + i);
    key.hashData.bytes[0] = a;
    key.hashData.bytes[1] = b;
    return key;
}

class GIDataFilesTest : public FileSystemTest
{
protected:
    Hash128 key = KeyWithFirstBytes(0x3f, 0xa0);
    void SetUp() override
    {
        FileSystemTest::SetUp();
        Geo::SetLogHandler(&RouteGIKitLog);
    }
    void TearDown() override
    {
        Geo::SetLogHandler(nullptr);
        FileSystemTest::TearDown();
    }
    // Writes the unit's file of that extension under the key's folder.
    std::string Lay(const std::string& extension, const std::string& content)
    {
        const std::string relative = GetGIFileRelativePath(key, extension.c_str()).c_str();
        ::mkdir(Path(relative.substr(0, 2)).c_str(), 0755);
        WriteFile(relative, content);
        return relative;
    }
    const char* Folder() const { return root.c_str(); }
};
} // namespace

TEST(GIDataFileNamesTest, KeysNameTheirTwoDigitFolderAndPlatformSuffix)
{
    const Hash128 key = KeyWithFirstBytes(0x00, 0xab);
    EXPECT_EQ(GetGIFileRelativePath(key, "vis"), "00/00ab12131415161718191a1b1c1d1e1f.vis");
    EXPECT_EQ(GetGIFileRelativePath(key, "rsc.neo"), "00/00ab12131415161718191a1b1c1d1e1f.rsc.neo");
    const std::string longName(40, 'x');
    EXPECT_EQ(GetGIFileRelativePath(key, longName.c_str()).c_str(), "00/00ab12131415161718191a1b1c1d1e1f." + longName);
    const struct
    {
        int32_t platform;
        const char* name;
    } names[] = {{-1, "neo"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "nil"}, {4, "nil"}, {5, "neo"}, {6, "nil"}, {99, "nil"}};
    for (const auto& n : names)
        EXPECT_STREQ(GetDataPlatformName(n.platform), n.name) << n.platform;
    EXPECT_EQ(GetGIFileAbsolutePath("/data/gi", "3f/x.vis"), "/data/gi/3f/x.vis");
}

TEST_F(GIDataFilesTest, SystemCoreSkipsSectionsOutsideItsMaskAndKeepsEmptyBlocksEmpty)
{
    std::string header = Bytes(16, 0x11) + U32(64) + U32(32) + Bytes(24, 0);
    Lay("rsc.neo", kSignature + U32(37) + header + Block(1, 4, "\xAA\xBB\xCC\xDD") + Block(2, 3, "zzz") // flag 8: skipped, any bytes
                       + Block(3, 2, "\x44\x55")                                                        // flag 4: read
                       + Block(4, 0, ""));                                                              // flag 1: skipped, empty
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadRadSystemCoreFile(core, Folder(), key, -1, false));
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Enlighten::GetGuid(core->m_Header), (Geo::GeoGuid{0x1111111111111111ull, 0x1111111111111111ull}));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Enlighten::GetTextureSize(core, 1, w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(core->m_Main.m_Length, 4);
    EXPECT_EQ(std::memcmp(core->m_Main.m_DataStart, "\xAA\xBB\xCC\xDD", 4), 0);
    EXPECT_EQ(core->m_Sections[0].m_DataStart, nullptr);
    EXPECT_EQ(core->m_Sections[1].m_Length, 2);
    EXPECT_EQ(std::memcmp(core->m_Sections[1].m_DataStart, "\x44\x55", 2), 0);
    EXPECT_EQ(core->m_Sections[2].m_DataStart, nullptr);
    RadiosityData record;
    record.systemCore = core;
    record.Release();
    EXPECT_EQ(record.systemCore, nullptr);
    EXPECT_TRUE(writes.empty());
}

TEST_F(GIDataFilesTest, BlocksAcrossPageBoundariesArriveWhole)
{
    // The main block runs from byte 40 to past 4096; the first section straddles 8192.
    std::string big(5000, '\0'), second(4000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = char(i * 13 + 1);
    Lay("iws.neo", kSignature + U32(17) + Header(16, 0x22) + Block(1, 5000, big) + Block(2, 4000, second) + Block(3, 0, "") + Block(4, 1, "!"));
    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspaceFile(workspace, Folder(), key, -1, false));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(workspace->m_Main.m_DataStart), 5000), big);
    EXPECT_EQ(std::string(static_cast<char*>(workspace->m_Sections[0].m_DataStart), 4000), second);
    EXPECT_EQ(workspace->m_Sections[1].m_DataStart, nullptr);
    EXPECT_EQ(*static_cast<char*>(workspace->m_Sections[2].m_DataStart), '!');
    RadiosityData record;
    record.inputWorkspace = workspace;
    record.Release();
}

TEST_F(GIDataFilesTest, ProbeSetFilesAndGridsWithNothingInThem)
{
    Lay("rpc.neo", kSignature + U32(40) + Header(16, 0x33) + U32(3) + Bytes(172, 0) + Block(1, 1, "a") + Block(2, 0, "") + Block(3, 1, "c") + Block(4, 1, "d") + Block(5, 1, "e"));
    Lay("pos", U32(0));
    Lay("ecm", U32(0) + U32(7));
    ProbeSetData probes;
    ASSERT_TRUE(LoadRadProbeSetCoreFile(probes.probeSetCore, Folder(), key, -1, false));
    EXPECT_EQ(Enlighten::GetProbeCount(*probes.probeSetCore), 3);
    EXPECT_EQ(*static_cast<char*>(probes.probeSetCore->m_Sections[4].m_DataStart), 'e');
    ASSERT_TRUE(LoadProbeSetPositionsFile(probes.positions, Folder(), key, -1, false));
    EXPECT_TRUE(probes.positions->m_Positions.empty());
    EcmGrid* grid = nullptr;
    ASSERT_TRUE(LoadEcmFile(grid, Folder(), key, -1, false));
    EXPECT_EQ(grid->values, nullptr);
    EXPECT_EQ(grid->height, 7);
    DestroyEcmGrid(grid);
    probes.Release();
    probes.Release(); // a second release finds nothing
}

TEST_F(GIDataFilesTest, PositionsGridTextureAndVisibilityReadTheirValues)
{
    Lay("pos", U32(2) + U32(0x3f800000) + Bytes(12, 0) + Bytes(12, 0) + U32(0x40000000)); // 1.0f, then 2.0f last
    Lay("ecm", U32(2) + U32(1) + U32(0xCAFE) + U32(0xBEEF));
    Lay("vis", U32(3) + "xyz");
    Lay("rgb", "FORM" + U32(4 + 12 + 8 + 16 + 4 + 8 + 4) + "RTEX" + "VERS" + U32(4) + U32(1) + "JUNK" + U32(0) + "BODY" + U32(16 + 4) + U32(1) + U32(1) + U32(0) + U32(0) + U32(0x11223344));
    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadProbeSetPositionsFile(positions, Folder(), key, -1, false));
    ASSERT_EQ(positions->m_Positions.size(), 2u);
    EXPECT_EQ(positions->m_Positions[0].x, 1.0f);
    EXPECT_EQ(positions->m_Positions[1].w, 2.0f);
    ProbeSetPositions::Destroy(positions);
    EcmGrid* grid = nullptr;
    ASSERT_TRUE(LoadEcmFile(grid, Folder(), key, -1, false));
    EXPECT_EQ(grid->values[1], 0xBEEFu);
    DestroyEcmGrid(grid);
    void* visibility = nullptr;
    ASSERT_TRUE(LoadVisibilityFile(visibility, Folder(), key, -1, false));
    EXPECT_EQ(std::memcmp(visibility, "xyz", 3), 0);
    Geo::Free(visibility);
    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(LoadRGBXTextureFile(texture, Folder(), key, -1, false));
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetTexels()[0], 0x11223344u);
    texture->Release();
    // The unknown chunk is passed over with the kit's note.
    bool noted = false;
    for (const CapturedWrite& w : writes)
        noted |= w.text.find("Unknown block : JUNK") != std::string::npos;
    EXPECT_TRUE(noted);
}

// A stream of unknown length that delivers what it holds and then fails, part-way into a read.
struct ShortMemoryStream : Geo::IGeoInputStream
{
    std::string bytes;
    uint64_t position = 0;
    bool ok = true;
    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        const uint64_t n = uint64_t(elementSize) * count;
        const uint64_t have = position < bytes.size() ? bytes.size() - position : 0;
        std::memcpy(destination, bytes.data() + position, size_t(std::min(n, have)));
        position += std::min(n, have);
        ok = ok && have >= n;
        return have >= n ? count : 0;
    }
    uint64_t Tell() const override { return position; }
    bool Seek(uint64_t to) override
    {
        position = to;
        return true;
    }
    bool IsEof() const override { return position >= bytes.size(); }
    bool IsOk() const override { return ok; }
};

TEST(GITextureLoad, TexelsOfAReadThatFailedReadAsZero)
{
    ShortMemoryStream stream;
    // A 2 x 1 body whose second texel never arrives.
    stream.bytes = "FORM" + U32(4 + 8 + 16 + 8) + "RTEX" + "BODY" + U32(16 + 8) + U32(2) + U32(1) + U32(0) + U32(0) + U32(0xAABBCCDD);
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    EXPECT_FALSE(texture->Load(stream, -1));
    ASSERT_NE(texture->GetTexels(), nullptr);
    EXPECT_EQ(texture->GetTexels()[0], 0u);
    EXPECT_EQ(texture->GetTexels()[1], 0u);
    texture->Release();
}

TEST_F(GIDataFilesTest, AShortAlbedoFileKeepsWhatArrived)
{
    Lay("caw", kSignature + U32(12) + Header(16, 0x44) + Block(1, 4, U32(9)));
    Enlighten::ClusterAlbedoWorkspaceMaterialData* data = nullptr;
    ASSERT_TRUE(LoadClusterAlbedoFile(data, Folder(), key, -1, false));
    EXPECT_EQ(data->m_Blocks[0].m_Length, 4);
    EXPECT_EQ(data->m_Blocks[1].m_DataStart, nullptr);
    RadiosityData record;
    record.materialData = data;
    record.Release();
}

TEST_F(GIDataFilesTest, DamagedFilesAreRefusedWithTheirMessages)
{
    const struct
    {
        const char* name;
        const char* extension;
        std::string content;
        const char* kitMessage; // null: only the loader's message
    } cases[] = {
        {"bad signature", "iws.neo", "\x75\x51\x10\xAD" + U32(17) + Header(16, 1), "ReadInputWorkspace failed : invalid data format"},
        {"bad version", "rsc.neo", kSignature + U32(36) + Header(48, 1), nullptr},
        {"albedo signature", "caw", "BAD!" + U32(12), "ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format"},
        {"block past the end", "rpc.neo", kSignature + U32(40) + Header(192, 1) + Block(1, 100, "short"), "ReadRadProbeSetCore failed : corrupt data"},
        {"negative block", "rsc.neo", kSignature + U32(37) + Header(48, 1) + Block(1, -1, ""), "ReadRadSystemCore failed : corrupt data"},
        {"negative skipped section", "rsc.neo", kSignature + U32(37) + Header(48, 1) + Block(1, 0, "") + Block(2, -8, ""), "ReadRadSystemCore failed : corrupt data"},
        {"missing sections", "iws.neo", kSignature + U32(17) + Header(16, 1) + Block(1, 0, ""), "ReadInputWorkspace failed : corrupt data"},
        {"albedo block past the end", "caw", kSignature + U32(12) + Header(16, 1) + Block(1, 64, "x"), nullptr},
        {"visibility past the end", "vis", U32(10) + "abc", nullptr},
        {"visibility negative", "vis", U32(0xFFFFFFFF), nullptr},
        {"grid side -1", "ecm", U32(0xFFFFFFFF) + U32(0xFFFFFFFF), nullptr},
        // (-1) x (-1) wraps to one value in 64 bits: the sign alone refuses it.
        {"grid sides -1 with a value after", "ecm", U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U32(5), nullptr},
        {"grid width -2 by height 0", "ecm", U32(0xFFFFFFFE) + U32(0), nullptr},
        {"grid product wrapping 32 bits", "ecm", U32(65536) + U32(65536) + U32(1), nullptr},
        {"grid short", "ecm", U32(2) + U32(2) + U32(1), nullptr},
        {"positions past the end", "pos", U32(1000) + Bytes(16, 0), nullptr},
        {"texture of another form", "rgb", "FORM" + U32(4) + "WAVE", "Stream is not a GeoRGBXTexture object"},
        {"texture body too large", "rgb", "FORM" + U32(4 + 8 + 16) + "RTEX" + "BODY" + U32(16) + U32(100) + U32(100) + U32(0) + U32(0), nullptr},
    };
    for (const auto& c : cases)
    {
        writes.clear();
        const std::string relative = Lay(c.extension, c.content);
        const std::string kind = std::string(c.extension).substr(0, 3);
        void* out = reinterpret_cast<void*>(1);
        bool loaded = true;
        if (kind == "iws")
        {
            Enlighten::InputWorkspace* p = nullptr;
            loaded = LoadInputWorkspaceFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "rsc")
        {
            Enlighten::RadSystemCore* p = nullptr;
            loaded = LoadRadSystemCoreFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "rpc")
        {
            Enlighten::RadProbeSetCore* p = nullptr;
            loaded = LoadRadProbeSetCoreFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "caw")
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* p = nullptr;
            loaded = LoadClusterAlbedoFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "vis")
            loaded = LoadVisibilityFile(out, Folder(), key, -1, false);
        else if (kind == "ecm")
        {
            EcmGrid* p = nullptr;
            loaded = LoadEcmFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "pos")
        {
            ProbeSetPositions* p = nullptr;
            loaded = LoadProbeSetPositionsFile(p, Folder(), key, -1, false);
            out = p;
        }
        else if (kind == "rgb")
        {
            Geo::GeoRGBXTexture* p = nullptr;
            loaded = LoadRGBXTextureFile(p, Folder(), key, -1, false);
            out = p;
        }
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(ErrorsContaining(("Failed reading from: '" + relative + "'.").c_str()), 1u) << c.name;
        if (c.kitMessage != nullptr)
            EXPECT_EQ(ErrorsContaining(c.kitMessage), 1u) << c.name;
        else
            EXPECT_EQ(writes.size(), 1u) << c.name;
    }
}

TEST_F(GIDataFilesTest, QuietLoadersAnswerForFilesThatOpen)
{
    Lay("vis", U32(10));
    void* visibility = reinterpret_cast<void*>(1);
    EXPECT_TRUE(LoadVisibilityFile(visibility, Folder(), key, -1, true));
    EXPECT_EQ(visibility, nullptr);
    EcmGrid* grid = nullptr;
    EXPECT_FALSE(LoadEcmFile(grid, Folder(), key, -1, true)); // no such file
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(LoadEcmFile(grid, Folder(), key, -1, false));
    const std::string relative = GetGIFileRelativePath(key, "ecm").c_str();
    EXPECT_EQ(ErrorsContaining(("Failed opening GI file at relative path: '" + relative + "'. Absolute path: '" + Path(relative) + "'.").c_str()), 1u);
    // A folder given with its closing slash names the same files.
    const std::string slashed = root + "/";
    EXPECT_FALSE(LoadEcmFile(grid, slashed.c_str(), key, -1, false));
    EXPECT_EQ(ErrorsContaining(("Absolute path: '" + Path(relative) + "'.").c_str()), 2u);
    visibility = reinterpret_cast<void*>(1);
    EXPECT_TRUE(LoadVisibilityFile(visibility, slashed.c_str(), key, -1, true));
}

TEST_F(GIDataFilesTest, StreamRefusesSizesThatWrapAndReadsLargeRangesDirectly)
{
    std::string content(10000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i % 251);
    const std::string relative = Lay("vis", content);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(Path(relative).c_str(), kFileOpenRead));
    VexalGeoStream stream(accessor);
    EXPECT_EQ(stream.Length(), 10000u);
    std::string got(6000, '\0');
    stream.Seek(3000);
    EXPECT_EQ(stream.Read(got.data(), 6000, 1), 1u);
    EXPECT_EQ(got, content.substr(3000, 6000));
    EXPECT_FALSE(stream.IsEof());
    char tail[1000];
    EXPECT_EQ(stream.Read(tail, 1, 1000), 1000u);
    EXPECT_TRUE(stream.IsEof());
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(stream.Read(tail, 1, 1), 0u); // past the end
    EXPECT_FALSE(stream.IsOk());
    VexalGeoStream other(accessor);
    EXPECT_EQ(other.Read(tail, size_t(1) << 33, size_t(1) << 33), 0u);
    EXPECT_FALSE(other.IsOk());
    VexalGeoStream third(accessor);
    third.Seek(UINT64_MAX - 2);
    EXPECT_EQ(third.Read(tail, 1, 8), 0u);
    EXPECT_FALSE(third.IsOk());
    // A range that begins in the page takes those bytes from it and the rest from the file.
    VexalGeoStream fourth(accessor);
    EXPECT_EQ(fourth.Read(tail, 1, 10), 10u);
    EXPECT_EQ(std::string(tail, 10), content.substr(0, 10));
    EXPECT_EQ(fourth.Read(got.data(), 1, 6000), 6000u);
    EXPECT_EQ(got, content.substr(10, 6000));
    EXPECT_EQ(fourth.Tell(), 6010u);
    EXPECT_TRUE(fourth.IsOk());
    EXPECT_FALSE(fourth.IsEof());
}

TEST_F(GIDataFilesTest, StreamOfAFileWithinOnePageKnowsItsEnd)
{
    const std::string relative = Lay("vis", std::string("0123456789"));
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath(Path(relative).c_str(), kFileOpenRead));
    VexalGeoStream stream(accessor);
    char bytes[10];
    EXPECT_EQ(stream.Read(bytes, 1, 4), 4u);
    EXPECT_FALSE(stream.IsEof());
    EXPECT_EQ(stream.Length(), 10u);
    EXPECT_EQ(stream.Read(bytes, 1, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "456789");
    EXPECT_TRUE(stream.IsEof());
    EXPECT_EQ(stream.Read(bytes, 1, 1), 0u);
    EXPECT_FALSE(stream.IsOk());
    VexalGeoStream fresh(accessor); // asked before any read
    EXPECT_EQ(fresh.Length(), 10u);
    EXPECT_FALSE(fresh.IsEof());
}

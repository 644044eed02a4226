#include <deque>
#include <optional>
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"

namespace
{
// A device whose declarations keep the records they were asked for.
struct DeclarationDevice : RecordingGfxDevice
{
    struct Declaration : VertexDeclaration
    {
        explicit Declaration(const VertexChannelsInfo& l) : VertexDeclaration(l), layout(l) {}
        VertexChannelsInfo layout;
    };
    std::vector<std::unique_ptr<Declaration>> made;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        for (auto& d : made)
            if (d->layout == layout)
                return d.get();
        made.push_back(std::make_unique<Declaration>(layout));
        return made.back().get();
    }
    static const VertexChannelsInfo& Layout(VertexDeclaration* d) { return static_cast<Declaration*>(d)->layout; }
};

ChannelInfo Channel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension) { return ChannelInfo{stream, offset, format, dimension}; }

struct Records
{
    ChannelInfo c[kShaderChannelCount];
};

bool Same(const VertexChannelsInfo::Channel& a, const ChannelInfo& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}
} // namespace

TEST(MeshVertexFormat, IdenticalLayoutsShareOneFormat)
{
    Records a;
    a.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    Records b = a;
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    EXPECT_EQ(manager.GetVertexFormat(a.c), manager.GetVertexFormat(b.c));
    b.c[kShaderChannelColor] = Channel(0, 12, kVertexFormatColor, 4);
    MeshVertexFormat* other = manager.GetVertexFormat(b.c);
    EXPECT_NE(manager.GetVertexFormat(a.c), other);
    EXPECT_EQ(other->GetAvailableChannels(), 0x9u);
    EXPECT_EQ(other->GetStreamCount(), 1);
}

TEST(MeshVertexFormat, CacheSlotsGroupRequests)
{
    struct Case
    {
        uint32_t requested, available;
        int slot;
        uint32_t slotChannels;
    };
    const Case cases[] = {
        {0x13, 0x3, 2, 0x33},        // Vertex+Normal asked for TexCoord0 as well
        {0x03, 0x3, 0, 0x3},         // nothing missing
        {0x0B, 0x3, 1, 0xF},         // colour missing
        {0x41, 0x1, 4, 0xF1},        // TexCoord2 missing
        {0x101, 0x1, 6, 0xFF1},      // TexCoord4 missing
        {0x2001, 0x2001, 8, 0x2001}, // skinned request keeps the skin channels
        {0x0001, 0x3001, 0, 0x0001}, // without one the slot drops them
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetDeclarationCacheSlot(c.requested, c.available), c.slot) << c.requested;
        EXPECT_EQ(GetDeclarationSlotChannels(c.slot, c.available), c.slotChannels) << c.requested;
    }
}

TEST(MeshVertexFormat, DefaultChannelStreamRule)
{
    EXPECT_FALSE(NeedsDefaultChannelStream(0x3, 0x3));
    EXPECT_TRUE(NeedsDefaultChannelStream(0x13, 0x3));   // no texture coordinate to reuse
    EXPECT_FALSE(NeedsDefaultChannelStream(0x21, 0x11)); // TexCoord1 reads TexCoord0
    EXPECT_TRUE(NeedsDefaultChannelStream(0x11, 0x21));  // TexCoord0 has no earlier set
    EXPECT_FALSE(NeedsDefaultChannelStream(0x41, 0x21)); // TexCoord2 reads TexCoord1
    EXPECT_TRUE(NeedsDefaultChannelStream(0x9, 0x1));
}

TEST(MeshVertexFormat, DeclarationsReadMissingChannelsFromDefaultsOrEarlierTexCoords)
{
    DeclarationDevice device;
    Records r;
    r.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    r.c[kShaderChannelNormal] = Channel(0, 12, kVertexFormatFloat, 3);
    MeshVertexFormat format(r.c);
    VertexDeclaration* d = format.GetVertexDeclaration(device, 0x13);
    EXPECT_EQ(format.GetCachedDeclaration(2), d);
    const VertexChannelsInfo& layout = DeclarationDevice::Layout(d);
    EXPECT_TRUE(Same(layout.channels[kShaderChannelNormal], r.c[kShaderChannelNormal]));
    EXPECT_TRUE(Same(layout.channels[kShaderChannelTexCoord0], Channel(1, 12, kVertexFormatColor, 4)));
    EXPECT_EQ(format.GetVertexDeclaration(device, 0x13), d);

    MeshDrawBuffers buffers;
    buffers.streamCount = 1;
    AddDefaultChannelStream(device, buffers, 4, 0x13, format.GetAvailableChannels());
    ASSERT_EQ(buffers.streamCount, 2u);
    EXPECT_EQ(buffers.strides[1], 16u);

    Records uv;
    uv.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    uv.c[kShaderChannelTexCoord0] = Channel(0, 12, kVertexFormatFloat, 2);
    MeshVertexFormat uvFormat(uv.c);
    const VertexChannelsInfo& reuse = DeclarationDevice::Layout(uvFormat.GetVertexDeclaration(device, 0x21));
    EXPECT_TRUE(Same(reuse.channels[kShaderChannelTexCoord0 + 1], uv.c[kShaderChannelTexCoord0]));
    MeshDrawBuffers none;
    AddDefaultChannelStream(device, none, 4, 0x21, uvFormat.GetAvailableChannels());
    EXPECT_EQ(none.streamCount, 0u);
}

TEST(MeshVertexFormat, AdditionalStreamsAreRaisedAndThoseBeyondStreamThreeDropped)
{
    DeclarationDevice device;
    Records mesh;
    mesh.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    mesh.c[kShaderChannelNormal] = Channel(1, 0, kVertexFormatFloat, 3);
    mesh.c[kShaderChannelTangent] = Channel(2, 0, kVertexFormatFloat, 4);
    Records extra;
    extra.c[kShaderChannelColor] = Channel(0, 0, kVertexFormatColor, 4);
    extra.c[kShaderChannelTexCoord0] = Channel(1, 0, kVertexFormatFloat, 2);
    MeshVertexFormat format(mesh.c), additional(extra.c);
    const VertexChannelsInfo& layout = DeclarationDevice::Layout(format.GetVertexDeclaration(device, 0x1F, &additional));
    EXPECT_TRUE(Same(layout.channels[kShaderChannelColor], Channel(3, 0, kVertexFormatColor, 4)));
    // TexCoord0 would be stream 4: gone, so it reads the default stream (3 + 2 = 5).
    EXPECT_TRUE(Same(layout.channels[kShaderChannelTexCoord0], Channel(5, 12, kVertexFormatColor, 4)));
}

TEST(MeshVertexFormat, EveryStaticHandleResolvesHoweverManyThereAre)
{
    // Past any fixed registry size. Handles live for the run, and a deque never moves them.
    static std::deque<StaticVertexFormat> handles;
    const uint32_t masks[] = {0x1u, 0x3u, 0x9u, 0x11u, 0x19u, 0x13u, 0x1Bu, 0x7u};
    for (int i = 0; i < 72; ++i)
        handles.emplace_back(masks[i % 8]);
    ResolveStaticVertexFormats();
    for (const StaticVertexFormat& handle : handles)
        EXPECT_NE(handle.GetVertexFormat(), nullptr);
    EXPECT_EQ(handles[0].GetVertexFormat()->GetChannels()[kShaderChannelVertex], Channel(0, 0, kVertexFormatFloat, 3));
    ClearStaticVertexFormats();
    EXPECT_EQ(handles.back().GetVertexFormat(), nullptr);
}

TEST(MeshVertexFormat, StaticFormatsResolveAtGraphicsStart)
{
    static StaticVertexFormat colored(0x9u);
    ResolveStaticVertexFormats();
    ASSERT_NE(colored.GetVertexFormat(), nullptr);
    const ChannelInfo* c = colored.GetVertexFormat()->GetChannels();
    EXPECT_EQ(c[kShaderChannelVertex], Channel(0, 0, kVertexFormatFloat, 3));
    EXPECT_EQ(c[kShaderChannelColor], Channel(0, 12, kVertexFormatColor, 4));
    ClearStaticVertexFormats();
    EXPECT_EQ(colored.GetVertexFormat(), nullptr);

    EXPECT_EQ(GetStaticMissingChannels(0x3F, 0x11), 0xEu);
    EXPECT_EQ(GetStaticMissingChannels(0x21, 0x1), 0x10u);
    DeclarationDevice device;
    Records r;
    r.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    const VertexChannelsInfo& layout = DeclarationDevice::Layout(BuildStaticVertexDeclaration(r.c, device, 0xF, 1, true));
    EXPECT_TRUE(Same(layout.channels[kShaderChannelNormal], Channel(1, 0, kVertexFormatFloat, 3)));
    EXPECT_TRUE(Same(layout.channels[kShaderChannelTangent], Channel(1, 12, kVertexFormatFloat, 4)));
    EXPECT_TRUE(Same(layout.channels[kShaderChannelColor], Channel(2, 8, kVertexFormatColor, 4)));
    MeshDrawBuffers buffers;
    buffers.streamCount = 1;
    AddStaticDefaultChannelStreams(device, buffers, 4, 0xF, 0x1, true);
    ASSERT_EQ(buffers.streamCount, 3u);
    EXPECT_EQ(buffers.strides[1], 28u);
    EXPECT_EQ(buffers.strides[2], 16u);
}

TEST(MeshVertexFormat, ALaterDeviceGetsDeclarationsOfItsOwn)
{
    Records r;
    r.c[kShaderChannelVertex] = Channel(0, 0, kVertexFormatFloat, 3);
    MeshVertexFormat format(r.c);
    std::optional<DeclarationDevice> first(std::in_place);
    VertexDeclaration* old = format.GetVertexDeclaration(*first, 0x1);
    EXPECT_EQ(format.GetVertexDeclaration(*first, 0x1), old);
    first.reset();
    // A device made where the first one was must not be handed the freed declaration.
    std::optional<DeclarationDevice> second(std::in_place);
    VertexDeclaration* fresh = format.GetVertexDeclaration(*second, 0x1);
    ASSERT_EQ(second->made.size(), 1u);
    EXPECT_EQ(fresh, second->made[0].get());
}

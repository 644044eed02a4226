#include <algorithm>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"

using namespace host::metal;

namespace
{
TEST(MetalBindingRanges, MarkingWidensThePendingAndTheAllRange)
{
    MetalBindingRanges r;
    r.MarkDirtyRange(-1);
    EXPECT_EQ(r.firstPending, -1);
    r.MarkDirtyRange(5);
    r.MarkDirtyRange(3);
    EXPECT_EQ((std::vector<int32_t>{r.firstAll, r.lastAll, r.firstPending, r.lastPending}), (std::vector<int32_t>{3, 5, 3, 5}));
    r.ClearPending();
    r.MarkDirtyRange(9);
    EXPECT_EQ((std::vector<int32_t>{r.firstAll, r.lastAll, r.firstPending, r.lastPending}), (std::vector<int32_t>{3, 9, 9, 9}));
}

class MetalBindingsTest : public MetalDeviceTest
{
protected:
    Ref<Texture> MakeTexture(uint32_t usage = 1)
    {
        TextureDescriptor d;
        d.width = d.height = 8;
        d.mipmapLevelCount = 4;
        d.usage = usage;
        return Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    }
    TextureID Register(Texture* texture)
    {
        const TextureID id = CreateTextureID();
        metal->SetTextureForId(id, texture);
        return id;
    }
    // Opens a render encoder on a fresh pass; returns the buffer it records into.
    Ref<CommandBuffer> OpenRenderEncoder()
    {
        Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
        BeginRenderEncoder(metal->GetContext(), pass.Get());
        return metal->GetContext().currentCommandBuffer;
    }
    static std::vector<RecordedCommand> Named(const CommandBuffer& buffer, const std::string& prefix)
    {
        std::vector<RecordedCommand> found;
        for (const RecordedCommand& c : buffer.RecordedCommands())
            if (c.name.rfind(prefix, 0) == 0)
                found.push_back(c);
        return found;
    }
    // Console lines containing the text.
    int Mentions(const std::string& text)
    {
        const std::vector<std::string> texts = ConsoleTexts();
        return int(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; }));
    }
    void Finish()
    {
        EndRenderEncoder(metal->GetContext());
        metal->FlushCommandsAndWait(WaitCompleted);
    }
};

TEST_F(MetalBindingsTest, FragmentSlotsThreeAndFiveGoAsOneRangeCall)
{
    ASSERT_TRUE(MakeDevice());
    Ref<Texture> a = MakeTexture(), b = MakeTexture();
    const TextureID ia = Register(a.Get()), ib = Register(b.Get());
    Ref<CommandBuffer> buffer = OpenRenderEncoder();
    ASSERT_TRUE(buffer);
    const GfxTextureParam params[2] = {{3, 3, 0, uint32_t(ia.m_ID)}, {5, 5, 0, uint32_t(ib.m_ID)}};
    metal->SetTextures(2, 2, params);
    const std::vector<RecordedCommand> textures = Named(*buffer, "setFragmentTexture");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].name, "setFragmentTextures");
    EXPECT_EQ(textures[0].args, (std::vector<int64_t>{3, 3}));
    ASSERT_EQ(textures[0].objects.size(), 3u);
    EXPECT_EQ(textures[0].objects[0].Get(), a.Get());
    EXPECT_EQ(textures[0].objects[1].Get(), nullptr);
    EXPECT_EQ(textures[0].objects[2].Get(), b.Get());
    const std::vector<RecordedCommand> samplers = Named(*buffer, "setFragmentSampler");
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0].name, "setFragmentSamplerStates");
    // Equal settings: the two slots hold one sampler state.
    EXPECT_EQ(samplers[0].objects[0].Get(), samplers[0].objects[2].Get());
    EXPECT_EQ(metal->GetTextureBindings().SamplerCacheSize(), 1u);

    // Nothing changed: nothing is issued; the vertex stage has its own single-slot call.
    metal->SetTextures(2, 2, params);
    const GfxTextureParam vertex = {1, -1, 0, uint32_t(ia.m_ID)};
    metal->SetTextures(1, 1, &vertex);
    EXPECT_EQ(Named(*buffer, "setFragment").size(), 2u);
    ASSERT_EQ(Named(*buffer, "setVertexTexture").size(), 1u);
    EXPECT_EQ(Named(*buffer, "setVertexTexture")[0].args, (std::vector<int64_t>{1, 0}));
    Finish();

    // A new encoder gets every slot ever bound on the render stages.
    Ref<CommandBuffer> next = OpenRenderEncoder();
    ASSERT_TRUE(next);
    ASSERT_EQ(Named(*next, "setFragmentTextures").size(), 1u);
    EXPECT_EQ(Named(*next, "setFragmentTextures")[0].args, (std::vector<int64_t>{3, 3}));
    EXPECT_EQ(Named(*next, "setVertexTexture").size(), 1u);
    Finish();
}

// On NVIDIA GPUs sampler runs go one slot per call; textures still go as a range.
TEST_F(MetalBindingsTest, NvidiaSamplersGoOneSlotPerCall)
{
    ASSERT_TRUE(MakeDevice());
    GetGraphicsCaps().metal.isVendorNVIDIA = true;
    Ref<Texture> a = MakeTexture(), b = MakeTexture();
    const TextureID ia = Register(a.Get()), ib = Register(b.Get());
    Ref<CommandBuffer> buffer = OpenRenderEncoder();
    ASSERT_TRUE(buffer);
    const GfxTextureParam params[2] = {{3, 3, 0, uint32_t(ia.m_ID)}, {5, 5, 0, uint32_t(ib.m_ID)}};
    metal->SetTextures(2, 2, params);
    EXPECT_EQ(Named(*buffer, "setFragmentTextures").size(), 1u);
    const std::vector<RecordedCommand> samplers = Named(*buffer, "setFragmentSampler");
    ASSERT_EQ(samplers.size(), 3u) << "slots 3, 4 and 5 of the run";
    for (size_t i = 0; i < samplers.size(); ++i)
    {
        EXPECT_EQ(samplers[i].name, "setFragmentSamplerState");
        EXPECT_EQ(samplers[i].args, (std::vector<int64_t>{int64_t(3 + i), 1}));
    }
    Finish();
}

TEST_F(MetalBindingsTest, SamplerStatesFollowTheTextureSettings)
{
    ASSERT_TRUE(MakeDevice());
    MetalTextureBindings& bindings = metal->GetTextureBindings();
    struct Case
    {
        MetalSamplerKey key;
        const char* label;
        uint32_t minMag, mip, aniso, s, t, r;
    };
    const Case cases[] = {
        {{2, 1, 1, 0, 0, 0}, "Sampler_flt2_wrap110", 1, 2, 1, 0, 0, 2},
        {{1, 0, 2, 3, 32, 0}, "Sampler_flt1_wrap023", 1, 1, 16, 2, 3, 3},
        {{0, 1, 1, 1, 4, 1}, "Sampler_flt0_wrap111", 0, 1, 4, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SamplerState* state = bindings.GetSamplerState(c.key);
        ASSERT_NE(state, nullptr) << c.label;
        EXPECT_EQ(state->label(), c.label);
        const SamplerState::Settings& s = state->settings();
        EXPECT_EQ(s.minFilter, c.minMag) << c.label;
        EXPECT_EQ(s.magFilter, c.minMag) << c.label;
        EXPECT_EQ(s.mipFilter, c.mip) << c.label;
        EXPECT_EQ(s.maxAnisotropy, c.aniso) << c.label;
        EXPECT_EQ((std::vector<uint32_t>{s.sAddressMode, s.tAddressMode, s.rAddressMode}), (std::vector<uint32_t>{c.s, c.t, c.r})) << c.label;
        EXPECT_EQ(bindings.GetSamplerState(c.key), state);
    }
    // The flags are part of the key only.
    EXPECT_NE(bindings.GetSamplerState({0, 1, 1, 1, 4, 0}), bindings.GetSamplerState({0, 1, 1, 1, 4, 1}));

    // SetTextureParams writes the id's key; an id without entry is ignored.
    Ref<Texture> a = MakeTexture();
    const TextureID id = Register(a.Get());
    GfxTextureSettings settings;
    settings.filterMode = 2;
    settings.wrapU = 1;
    settings.anisoLevel = 8;
    settings.hasMips = 1;
    metal->SetTextureParams(id, 2, &settings);
    EXPECT_EQ(metal->FindTextureEntry(id)->sampler, (MetalSamplerKey{2, 1, 0, 0, 8, 1}));
    metal->SetTextureParams(TextureID{2000000}, 2, &settings);
    EXPECT_EQ(Mentions("Resource ID out of range in SetTextureParams: 2000000 (max is 1048575)"), 1);
}

TEST_F(MetalBindingsTest, IdsWithoutTextureBindTheTransparentDefault)
{
    ASSERT_TRUE(MakeDevice());
    MetalTextureBindings& bindings = metal->GetTextureBindings();
    const GfxTextureParam zero = {0, 0, 0, 0};
    metal->SetTextures(2, 1, &zero);
    EXPECT_EQ(bindings.StageTexture(2, 0), nullptr);
    EXPECT_EQ(bindings.TextureRanges(2).firstAll, -1);

    Ref<Texture> a = MakeTexture();
    const TextureID id = Register(a.Get());
    metal->SetTextureForId(id, nullptr); // deleted
    const GfxTextureParam gone = {2, 1, 0, uint32_t(id.m_ID)};
    metal->SetTextures(2, 1, &gone);
    Texture* fallback = bindings.StageTexture(2, 2);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->pixelFormat(), 70u);
    EXPECT_EQ((std::vector<uint32_t>{fallback->width(), fallback->height(), fallback->mipmapLevelCount()}), (std::vector<uint32_t>{4, 4, 1}));
    uint8_t pixels[64];
    std::fill(std::begin(pixels), std::end(pixels), 0xAA);
    ASSERT_TRUE(fallback->getBytes(pixels, 16, 0, 0, 4, 4, 0, 0));
    EXPECT_TRUE(std::all_of(std::begin(pixels), std::end(pixels), [](uint8_t v) { return v == 0; }));
    // Clamped point sampling.
    const SamplerState::Settings& s = bindings.StageSampler(2, 1)->settings();
    EXPECT_EQ((std::vector<uint32_t>{s.minFilter, s.sAddressMode, s.tAddressMode}), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(MetalBindingsTest, SlotsPastTheTablesAreIgnoredWithOneMessage)
{
    ASSERT_TRUE(MakeDevice());
    Ref<Texture> a = MakeTexture();
    const TextureID id = Register(a.Get());
    const GfxTextureParam params[3] = {{64, 0, 0, uint32_t(id.m_ID)}, {1, 32, 0, uint32_t(id.m_ID)}, {70, 40, 0, uint32_t(id.m_ID)}};
    metal->SetTextures(2, 3, params);
    const MetalTextureBindings& bindings = metal->GetTextureBindings();
    EXPECT_EQ(bindings.StageTexture(2, 1), a.Get());
    EXPECT_NE(bindings.StageSampler(2, 0), nullptr); // the first binding's sampler still lands
    EXPECT_EQ(bindings.TextureRanges(2).lastAll, 1);
    EXPECT_EQ(Mentions("sampler slots from 32"), 1);
}

TEST_F(MetalBindingsTest, AComputeBindingWithAMipLevelTakesAOneLevelView)
{
    ASSERT_TRUE(MakeDevice());
    GetGraphicsCaps().metal.hasTextureViews = true;
    Ref<Texture> writable = MakeTexture(1 | 2);
    MetalTextureEntry entry{writable, {}, {}};
    MetalTextureBindings& bindings = metal->GetTextureBindings();
    bindings.SetStageTexture(0, 0, -1, 2, &entry);
    Texture* view = bindings.StageTexture(0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentTexture(), writable.Get());
    EXPECT_EQ(view->mipmapLevelCount(), 1u);
    EXPECT_EQ(view->width(), 2u); // level 2 of 8
    // Without shader write the texture itself is bound.
    Ref<Texture> readOnly = MakeTexture();
    MetalTextureEntry plain{readOnly, {}, {}};
    bindings.SetStageTexture(0, 1, -1, 2, &plain);
    EXPECT_EQ(bindings.StageTexture(0, 1), readOnly.Get());
    bindings.ClearStages(0, 0);
    EXPECT_EQ(bindings.StageTexture(0, 0), nullptr);
    EXPECT_EQ(bindings.TextureRanges(0).firstAll, -1);
}
} // namespace

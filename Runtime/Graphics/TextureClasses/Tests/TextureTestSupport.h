#pragma once
// Helpers of the texture-class tests: the engine's object-model start-up once per run, a
// recording device made current for the test, and a small texture that samples with its
// settings.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class TextureClassesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gTextureClassesEnvironment = testing::AddGlobalTestEnvironment(new TextureClassesEnvironment);

// The recording device is the current device while the test runs.
class TextureDeviceTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override { SetGfxDevice(nullptr); }
};

// A texture of a given size that applies its settings like the base does; never registered
// with the object model, so it lives on the stack of a test.
class SampledTestTexture : public Texture
{
public:
    SampledTestTexture(int32_t width = 64, int32_t height = 64) : Texture(kMemTexture, CreationMode::Default), m_Width(width), m_Height(height) {}
    ~SampledTestTexture() override { Texture::CleanupBeforeDestroy(); }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) override { return false; }
    void SetMipCount(int32_t mips) { m_MipCount = mips; }

private:
    int32_t m_Width, m_Height;
};

// Player settings that render in linear colour space while the scope lasts.
struct ScopedLinearProject
{
    PlayerSettings* player = CreateObjectFromCode<PlayerSettings>(kInitAfterLoadDefault, kMemTexture);
    ScopedLinearProject()
    {
        player->m_ActiveColorSpace = 1;
        SetGlobalManager(kPlayerSettingsSlot, player);
    }
    ~ScopedLinearProject()
    {
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DeleteObjectInternal(player);
    }
};

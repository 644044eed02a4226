// Feeds arbitrary bytes to the font reader as the stored form of one font, then does what the
// text system does with a font that loaded: its lookups set up and its face opened, characters
// asked for and, for a dynamic font, rendered into its texture.
#include <cstdint>
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartObjectFuzzTargetOnce();
        static NullGfxDevice device;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        TextRendering::InitializeFontSystem();
        return true;
    }();
    (void)started;
    TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>(kInitAfterLoadInstantiate);
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(data, size);
    reader.Transfer(*font, "Base");
    font->InitAfterLoad(0);
    for (uint32_t code : {uint32_t('A'), uint32_t(' '), 0x263Au, 0x10000u})
        font->HasCharacter(code);
    if (TextRendering::FontImpl* impl = font->GetImpl())
    {
        static const uint16_t kText[] = {'H', 'i', 0x263A, 0xD83D, 0xDE00};
        impl->RequestCharacters(kText, 5, 16, 0, nullptr, 1.0f);
    }
    font->CleanupBeforeDestroy();
    DeleteObjectInternal(font);
    return 0;
}

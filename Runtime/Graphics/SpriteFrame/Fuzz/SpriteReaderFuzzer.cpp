// Feeds arbitrary bytes to the sprite or atlas reader (the first byte chooses: even a sprite,
// odd an atlas) as the stored form of one object, then runs what drawing and binding read:
// bounds, UV rectangles, the UV regeneration and the atlas lookups.
#include <cstdint>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    if (size == 0)
        return 0;
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(data + 1, size - 1);
    if ((data[0] & 1) == 0)
    {
        Sprite* sprite = CreateObjectFromCode<Sprite>(kInitAfterLoadInstantiate);
        reader.Transfer(*sprite, "Base");
        sprite->GetBounds(true, false, true);
        sprite->GetInnerUVs();
        sprite->GetRenderData().GenerateVertices(true, sprite->GetPivot(), sprite->GetRect());
        sprite->CleanupBeforeDestroy();
        DeleteObjectInternal(sprite);
    }
    else
    {
        SpriteAtlas* atlas = CreateObjectFromCode<SpriteAtlas>(kInitAfterLoadInstantiate);
        reader.Transfer(*atlas, "Base");
        for (const auto& entry : atlas->GetRenderDataMap())
            atlas->Find(entry.first);
        DeleteObjectInternal(atlas);
    }
    return 0;
}

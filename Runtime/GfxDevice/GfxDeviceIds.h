#pragma once
// Device-independent services every device and the client share: texture ids and the texture
// resource table, compute-buffer ids, the intermediate-renderer pools, the shader model a
// requirement set needs, and small sizing helpers the texture and sprite code call.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class FixedBlockAllocator;

// Ids from 11 up; a freed id comes back only once more than 1024 freed ids wait. Any thread.
TextureID CreateTextureID();
void FreeTextureID(TextureID id);
// Forgets every id; for tests that need the first id again.
void ResetTextureIDsForTests();

// The back end's record behind a texture id: 1024 pages of 1024 entries, ids below 0x100000.
// Writers (main and render thread) serialise on the table's lock; readers take none.
void UpdateResource(TextureID id, void* resource);
void* LookupResource(TextureID id);
void ClearTextureResourceTable();
void TextureIdMapLock();
void TextureIdMapUnlock();
int32_t GetTextureResourcePageCount();

uint32_t CreateComputeBufferIDValue();

// The two pools the instanced and indirect mesh renderers are allocated from.
FixedBlockAllocator* GetInstancedMeshIntermediateRendererPool();
FixedBlockAllocator* GetIndirectMeshIntermediateRendererPool();

// Shader model × 10 that a set of requirement bits needs.
int32_t ShaderModelForRequirements(uint32_t requirements);

// The content rectangle scaled to fit the target, aspect kept and centred.
RectInt FitRectKeepingAspect(int32_t contentWidth, int32_t contentHeight, int32_t targetWidth, int32_t targetHeight);
// The first mip level to upload: what the skip count asks, kept to levels above 7 texels and
// within the device's size; `downscaled` data is one level smaller than width and height say.
int32_t FirstFittingMipLevel(int32_t skipCount, int32_t mipCount, int32_t width, int32_t height, bool downscaled);
bool SkipMipLevelsToFit(int32_t skipCount, int32_t textureFormat, int32_t mipCount, uint64_t& byteOffset, int32_t& width, int32_t& height,
                        int32_t& levels, bool downscaled);
int32_t HalfFloatFallbackFormat(int32_t format);

#pragma once
// Target helpers shared by the render loops, image effects, command buffers and back ends:
// clearing the active target (by the device, scissored to the viewport, or by drawing a quad
// with the clear shader), the full-screen blit quad, render-target setups from surfaces with
// the rule that memoryless surfaces never load or store, and the packing of a pass's stage
// parameters for a threaded device. All run where the device interface is driven.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
struct ShaderStateContext;

enum ClearTargetFlags : uint32_t
{
    kClearTargetColor = 1,
    kClearTargetDepth = 2,
    kClearTargetStencil = 4,
};

// `context` is the pass context the fallback quad applies its pass with (null: the global one).
namespace GraphicsHelper
{
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderStateContext* context);
}
// Clears by drawing pass (flags & 7) of the clear shader over the whole viewport; the pass's
// stencil state applies for the duration whatever the context allows.
void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderStateContext* context);
bool ViewportCoversTarget(GfxDevice& device);

// The blit quad's 20-byte vertex: position, then the first texture coordinate.
inline constexpr uint32_t kBlitQuadChannels = 0x11;
bool WriteBlitQuad(GfxDevice& device, bool flip, float x, float y, float width, float height);
void DrawBlitQuad(GfxDevice& device, uint32_t inputChannels);

void SetRenderTargetsFromSurfaces(GfxDevice& device, uint32_t colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mipLevel,
                                  int32_t cubeFace, int32_t depthSlice, uint32_t flags);
// Memoryless surfaces: load becomes don't-care, store becomes don't-care, each warned once.
void ResolveMemorylessSurfaceActions(RenderTargetSetup& setup);

// A stage's parameter values, written by its program (the device's parameter writer).
using WriteStageValuesFunction = void(const GpuProgram& program, const GpuProgramParameters& parameters, const ShaderPropertySheet* first,
                                      const ShaderPropertySheet* second, std::vector<uint8_t>& buffer);
// For each of the six stages with a program: its program, parameter block and the start of its
// values in `buffer` (null entries for the others).
void PackStageParameters(std::vector<uint8_t>& buffer, GpuProgram** programs, const GpuProgramParameters** parameters, const uint8_t** values,
                         GpuProgram* const* stagePrograms, const GpuProgramParameters* const* stageParameters, const ShaderPropertySheet* first,
                         const ShaderPropertySheet* second, WriteStageValuesFunction* write);

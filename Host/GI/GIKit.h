#pragma once
// The realtime global-illumination kit: include this to use it.
//
// How it is put together (the inner working is ours; the host relies only on the calls):
// - GeoCore.h: unit identifiers (GeoGuid), the tagged allocator every kit object and block
//   comes from (SetMemoryAllocator installs the host's), the kit log the host routes, and the
//   input streams its readers pull bytes through.
// - KitData.h: the precomputed structures of the GI data files (input workspace, system and
//   probe-set cores, cluster albedo data, visibility bytes, the RGBX texture) with their
//   readers, writers and the working buffers sized from them.
// - UpdateManager.h: the update manager with its worker and command queue, the systems and
//   probe sets it solves (allocated by the host and then registered, or made by the kit), the
//   lights and environments it holds, the texture updaters and solution spaces a system's
//   output goes through, and the thread-group protocol through which the host lends it threads.
// - Lights.h: the payloads of the update-light command.
// - MaterialInputs.h: the albedo and emissive buffers filled from the host's albedo-space
//   textures through the material data's texel map, and single instances' dynamic emission.
// - Solver.h: a system's solve, a method of our own: its lights (directional; point and spot
//   lights with their range falloff table and cone where the workspace's section with flag 2
//   gives the points' positions, laid as the normals) and the cosine-weighted mean of its
//   environment on the input points (workspace main block records: normal xyz, one unused
//   float), one bounce per solve through the weights of the core's section with flag 4 (u32
//   count, then receiving point, sending point, f32 weight) and the albedo and emission the host
//   sets, written to the texels (core main block: the u32 point each output texel shows, row by
//   row) in RGB9E5 or RGBM, with the light's mean direction in RGBA8; and a probe set's solve:
//   the environment's mean as each probe's constant coefficient plus every light reaching the
//   probe's position, projected as the engine's probes take a directional light.
#include "Host/GI/GeoCore.h"
#include "Host/GI/KitData.h"
#include "Host/GI/Lights.h"
#include "Host/GI/MaterialInputs.h"
#include "Host/GI/Solver.h"
#include "Host/GI/UpdateManager.h"

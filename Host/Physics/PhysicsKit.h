#pragma once
// The 3D physics kit: include this to use it. Objects, queries and the simulation step.
//
// How it is put together:
// - One foundation per process (PxCreateFoundation) holds the caller's allocator and error
//   callbacks. Every kit allocation goes through the allocator (KitNew, KitVector); every
//   refusal goes to the error callback as a report of code 1, 2, 4, 8 or 128 that names the
//   call, filtered by the foundation's error mask. Invalid arguments (non-finite poses,
//   rotations that are not unit, negative or NaN masses, dampings, radii, extents) are refused
//   with code 4 and change nothing; misuse (a force on a kinematic body) with code 8.
// - The physics object (PxCreatePhysics, version 0x03040200, a tolerance scale) makes
//   materials (entry 0 of its list is the default), static and dynamic actors and scenes, and
//   meshes from cooked bytes. Actors own exclusive shapes; a shape keeps its geometry kind,
//   holds references on its materials and mesh, and carries two four-word filter records.
// - Cooking (PxCreateCooking) makes convex hulls (quickhull, at most 255 vertices and 256
//   polygons), triangle meshes (cleaned, welded, flipped; triangles stored in the order of a
//   bounds tree, with the table back to the description's triangles) and height fields,
//   directly or into a stream in the versioned form described in CookedForm.cpp.
// - Geometry queries work on single geometries: analytic rays, and a support-point distance
//   (ConvexDistance.h) for sweeps, overlaps, penetration and point distance, with meshes and
//   height fields taken triangle by triangle.
// - A scene keeps its actors and two trees of query-shape bounds (static, dynamic), rebuilt
//   when shapes come or go and refitted when they move, and answers raycast, sweep and overlap
//   through pre- and post-filters that answer none, touch or block.
// - A scene steps (Step.cpp) in stages handed to its dispatcher as tasks: the pair filter
//   judges each new broad-phase pair, manifolds of up to four points persist across steps, a
//   sequential-impulse solver works island by island, islands sleep, kinematic targets move
//   bodies, one continuous pass stops fast bodies, and fetchResults delivers the reports on the
//   calling thread, sorted by the creation order of the shapes.
#include "Host/Physics/Cooking.h"
#include "Host/Physics/DefaultDispatcher.h"
#include "Host/Physics/Foundation.h"
#include "Host/Physics/Geometry.h"
#include "Host/Physics/KitMath.h"
#include "Host/Physics/Meshes.h"
#include "Host/Physics/Objects.h"
#include "Host/Physics/Queries.h"
#include "Host/Physics/Scene.h"
#include "Host/Physics/Simulation.h"

#pragma once
// The compressed form a mesh may be stored in: vertices, indices and skin weights as
// bit-packed quantised values.
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

class Mesh;

// Bit sizes by compression level (positions, normals and tangents, texture coordinates, colours).
struct MeshCompressionSettings
{
    int positionBits, normalBits, uvBits, colorBits;
    static MeshCompressionSettings ForLevel(int level);
};

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(const Mesh& mesh, const MeshCompressionSettings& settings);
    // False (after "Corrupt compressed mesh") when the parts disagree; the mesh is untouched then.
    bool Decompress(Mesh& mesh) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

#pragma once
// Helpers of the mesh tests: a log recorder and small meshes.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogHooks.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

struct MeshLogRecord
{
    std::string message;
    int32_t instanceID;
};

// Records every log entry written while it lives.
class MeshLog
{
public:
    MeshLog() { GetLogListeners().Register(&Listen, this); }
    ~MeshLog() { GetLogListeners().Unregister(&Listen, this); }
    int Count(const std::string& fragment) const
    {
        int n = 0;
        for (const MeshLogRecord& r : records)
            n += r.message.find(fragment) != std::string::npos;
        return n;
    }
    std::vector<MeshLogRecord> records;

private:
    static void Listen(const void* self, const LogEntry& entry, LogType, bool)
    {
        const_cast<MeshLog*>(static_cast<const MeshLog*>(self))->records.push_back({entry.message ? entry.message : "", entry.instanceID});
    }
};

// The classes initialised and the message table built, once for the run.
class MeshTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const gMeshTestEnvironment = testing::AddGlobalTestEnvironment(new MeshTestEnvironment);

// A mesh made from code and destroyed with the test.
class MeshTest : public testing::Test
{
protected:
    Mesh* mesh = nullptr;
    void SetUp() override { mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate); }
    void TearDown() override { DeleteObjectInternal(mesh); }

    void SetPositions(std::initializer_list<Vector3f> positions)
    {
        std::vector<Vector3f> v(positions);
        mesh->SetVertices(v.data(), uint32_t(v.size()));
    }
    std::vector<uint32_t> Triangles(uint32_t subMesh)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        mesh->GetTriangles(out, subMesh, true);
        return std::vector<uint32_t>(out.begin(), out.end());
    }
};

#include <gtest/gtest.h>
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

using namespace VexalEngine;

namespace
{
// The engine's own release of a block, the one native the property block calls.
void RegisterBlockNatives()
{
    const InternalCallEntry* entries = GetInternalCallEntries();
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
        if (std::strncmp(entries[i].name, "VexalEngine.MaterialPropertyBlock::", 35) == 0)
            vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
}
} // namespace

TEST(ManagedMaterialPropertyBlock, ADisposedBlockReleasesItsSheetOnceAndNeedsNoFinaliser)
{
    RegisterBlockNatives();
    auto* sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheet->AddRef();
    auto* block = vexrt::New<MaterialPropertyBlock>();
    block->m_Ptr = sheet;
    block->Dispose();
    EXPECT_EQ(block->m_Ptr, nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    block->Dispose(); // nothing left to release
    block->Finalize();
    EXPECT_EQ(sheet->GetRefCount(), 1);
    sheet->Release();
}

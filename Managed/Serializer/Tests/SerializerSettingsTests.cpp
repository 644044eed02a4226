#include <gtest/gtest.h>
#include <mutex>
#include <vector>
#include "Managed/Serializer/Tests/SerializerTestTypes.h"
#include "Managed/Serializer/Config/SerializerSettings.h"
#include "Managed/Serializer/Core/SerializationUtility.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
// Restores both flags, as they are process-wide.
struct FlagsScope
{
    bool unaligned = PlatformMemoryAccess::UnalignedAccessAllowed;
    bool wide = PlatformMemoryAccess::UnalignedWideAccessAllowed;
    ~FlagsScope()
    {
        PlatformMemoryAccess::UnalignedAccessAllowed = unaligned;
        PlatformMemoryAccess::UnalignedWideAccessAllowed = wide;
    }
};
} // namespace

TEST(PlatformMemoryAccess, WideAccessFollowsUnalignedAccess)
{
    Initialize();
    InstallEngineNatives();
    FlagsScope restore;
    EXPECT_TRUE(PlatformMemoryAccess::UnalignedAccessAllowed); // this platform allows it
    ScopedLogCapture log;

    PlatformMemoryAccess::UnalignedWideAccessAllowed = false;
    PlatformMemoryAccess::EnableWideUnalignedAccess();
    PlatformMemoryAccess::EnableWideUnalignedAccess();
    EXPECT_TRUE(PlatformMemoryAccess::UnalignedWideAccessAllowed);

    PlatformMemoryAccess::SetArchitecture(S("arm64"));
    EXPECT_TRUE(PlatformMemoryAccess::UnalignedWideAccessAllowed);
    for (const char* narrow : {"armv7", "x86"})
    {
        PlatformMemoryAccess::UnalignedWideAccessAllowed = true;
        PlatformMemoryAccess::SetArchitecture(S(narrow));
        EXPECT_FALSE(PlatformMemoryAccess::UnalignedWideAccessAllowed) << narrow;
    }
    // Each decision is logged, a narrow one too.
    EXPECT_EQ(log.Count("Serializer memory access for the architecture"), 3);
    EXPECT_EQ(log.Count("\"armv7\": unaligned 8-byte access False, unaligned access True"), 1);

    PlatformMemoryAccess::UnalignedAccessAllowed = false;
    PlatformMemoryAccess::UnalignedWideAccessAllowed = false;
    PlatformMemoryAccess::EnableWideUnalignedAccess();
    EXPECT_FALSE(PlatformMemoryAccess::UnalignedWideAccessAllowed);
    PlatformMemoryAccess::SetArchitecture(S("arm64"));
    EXPECT_FALSE(PlatformMemoryAccess::UnalignedWideAccessAllowed);
    PlatformMemoryAccess::SetArchitecture(nullptr);
    EXPECT_FALSE(PlatformMemoryAccess::UnalignedWideAccessAllowed);
}

TEST(GlobalSerializerSettings, FixedValues)
{
    Initialize();
    GlobalSerializerSettings* settings = GlobalSerializerSettings::Instance();
    EXPECT_EQ(settings, GlobalSerializerSettings::Instance());
    EXPECT_TRUE(GlobalSerializerSettings::HasInstance());
    EXPECT_EQ(settings->Logger(), DefaultLoggerHolder::DefaultLogger());
    EXPECT_EQ(settings->LoggingPolicy(), LoggingPolicy::ErrorsOnly);
    EXPECT_EQ(settings->ErrorHandlingPolicy(), ErrorHandlingPolicy::Continue);
    EXPECT_EQ(settings->EngineObjectDataFormat(), DataFormat::Binary);
}

TEST(SerializerStartup, RunsOnceAndSettlesTheFlags)
{
    Initialize();
    InstallEngineNatives();
    // The start-up runs once a process: this call or an earlier case's ran it, and either way the
    // flags are settled after it (a case never puts back flags from before it).
    SerializerStartup::Initialize();
    EXPECT_TRUE(SerializerStartup::IsInitialized());
    EXPECT_EQ(SerializerStartup::CurrentPlatform(), ApplicationBindings::get_platform());
    EXPECT_EQ(PlatformMemoryAccess::UnalignedWideAccessAllowed, PlatformMemoryAccess::UnalignedAccessAllowed);
    // A second call changes nothing.
    FlagsScope restore;
    PlatformMemoryAccess::UnalignedWideAccessAllowed = false;
    SerializerStartup::InitializeOnFirstUse();
    SerializerStartup::InitializeAtPlayerStart();
    EXPECT_FALSE(PlatformMemoryAccess::UnalignedWideAccessAllowed);
}

// Entry point of every test executable. The calling thread becomes the main
// thread and gets its allocators the way runtime start-up does, so every test
// runs with routed memory; then the executable's classes and start-up nodes register.
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

int main(int argc, char** argv)
{
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

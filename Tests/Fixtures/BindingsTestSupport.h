// Shared fixtures of the binding tests: the scripting runtime started as the player starts it,
// a scripting manager loaded over the small test modules, a log capture and exception catching.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingUtility.h"

struct CapturedBindingLog
{
    std::vector<std::string> messages;
    CapturedBindingLog();
    ~CapturedBindingLog();
    int Count(const std::string& fragment) const;
};

// The process's scripting manager over "VexalEngine.CoreModule.dll",
// "VexalEngine.Physics2DModule.dll", "VexalEngine.AudioModule.dll" and
// "VexalEngine.IMGUIModule.dll"; the other modules are not loaded.
MonoManager& GetBindingsTestMonoManager();

// A class table that its first Get built: registered with the class-cache callbacks, freed by a
// clean-up and rebuilt by the next load, after which Get builds (and logs) nothing again.
template <class Table>
void ExpectLoadsRebuildClassTable(Table& (*get)(), Table* (*peek)(), void (*build)(), void (*free)())
{
    EXPECT_TRUE(GetScriptingClassCacheBeforeCallbacks().IsRegistered(build));
    EXPECT_TRUE(GetScriptingClassCacheCleanupCallbacks().IsRegistered(free));
    CommonScriptingClasses& common = GetBindingsTestMonoManager().GetCommonClasses();
    CleanupScriptingClassCaches(common);
    EXPECT_EQ(peek(), nullptr);
    InitializeScriptingClassCaches(common);
    ASSERT_NE(peek(), nullptr);
    CapturedBindingLog log;
    EXPECT_EQ(&get(), peek());
    EXPECT_TRUE(log.messages.empty());
}

// What a call raised into managed code, or null when it raised nothing.
template <class F>
vexrt::Exception* RaisedBy(F&& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        return e.Get();
    }
    return nullptr;
}
std::string ExceptionClassName(vexrt::Exception* exception);
std::string ExceptionMessage(vexrt::Exception* exception);
std::string ExceptionParamName(vexrt::Exception* exception);

#include <gtest/gtest.h>
#include "Runtime/Jobs/JobAbortHandler.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/TarvoCompilerService.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
int NativeFirst(int v) { return v + 1; }
int NativeSecond(int v) { return v + 2; }
float NativeOther(float v) { return v * 2; }

const void* Lookup(const char* name)
{
    const TarvoFunctionMap& functions = GetTarvoCompilerService()->GetFunctions();
    auto found = functions.find(core::string(name));
    return found == functions.end() ? nullptr : found->second;
}
} // namespace

TEST(TarvoCompilerService, CollectsEveryInternalCallAndTheAbortEntry)
{
    TarvoCompilerService* service = GetTarvoCompilerService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(Lookup("tarvo_abort"), reinterpret_cast<const void*>(&JobCompilerAbort));

    // Names a repeated run registered already are not counted again.
    const size_t unseen = (Lookup("Tarvo.Tests::First") == nullptr) + (Lookup("Tarvo.Tests::Other") == nullptr);
    const size_t before = service->GetFunctions().size();
    RegisterInternalCall("Tarvo.Tests::First", &NativeFirst);
    RegisterInternalCall("Tarvo.Tests::Other", &NativeOther);
    EXPECT_EQ(service->GetFunctions().size(), before + unseen);
    EXPECT_EQ(Lookup("Tarvo.Tests::First"), reinterpret_cast<const void*>(&NativeFirst));
    EXPECT_EQ(Lookup("Tarvo.Tests::Other"), reinterpret_cast<const void*>(&NativeOther));
    EXPECT_EQ(Lookup("Tarvo.Tests::Missing"), nullptr);
}

TEST(TarvoCompilerService, SameNameTwiceKeepsOneEntryWithTheLaterFunction)
{
    TarvoCompilerService* service = GetTarvoCompilerService();
    RegisterInternalCall("Tarvo.Tests::Twice", &NativeFirst);
    const size_t after = service->GetFunctions().size();
    RegisterInternalCall("Tarvo.Tests::Twice", &NativeSecond);
    EXPECT_EQ(service->GetFunctions().size(), after);
    EXPECT_EQ(Lookup("Tarvo.Tests::Twice"), reinterpret_cast<const void*>(&NativeSecond));
}

TEST(TarvoCompilerService, DomainUnloadCallbackHangsOnTheSlotOnlyWhenItExists)
{
    {
        ScopedSlotInstall<CallbackArray> none(gBeforeDomainUnloadCallbacks, nullptr);
        RegisterTarvoDomainUnloadCallback(); // no registry: nothing to hang on, no crash
    }

    CallbackArray callbacks;
    ScopedSlotInstall<CallbackArray> installed(gBeforeDomainUnloadCallbacks, &callbacks);
    RegisterTarvoDomainUnloadCallback();
    RegisterTarvoDomainUnloadCallback();
    EXPECT_EQ(callbacks.GetNumRegistered(), 1u);
    EXPECT_TRUE(callbacks.IsRegistered(&ClearTarvoDomainStatics));
    callbacks.Invoke();

    UnregisterTarvoDomainUnloadCallback();
    EXPECT_EQ(callbacks.GetNumRegistered(), 0u);
}

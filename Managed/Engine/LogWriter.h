// The console writer the engine installs at start-up, so managed console output lands in the
// engine log.
#pragma once
#include "Host/ManagedRuntime/CoreLib/TextWriter.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(VexalLogWriter_WriteStringToVexalLogImpl, "VexalEngine.VexalLogWriter::WriteStringToVexalLogImpl(System.String)", void (*)(ScriptingStringPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_VexalLogWriter(F, S, M, X) \
    M("Init", &VexalLogWriter::Init, MethodAttr::Public) \
    M("Write", static_cast<void (VexalLogWriter::*)(vexrt::String*)>(&VexalLogWriter::Write), MethodAttr::Public | MethodAttr::Virtual) \
    M("Write", static_cast<void (VexalLogWriter::*)(char16_t)>(&VexalLogWriter::Write), MethodAttr::Public | MethodAttr::Virtual) \
    M("Write", static_cast<void (VexalLogWriter::*)(vexrt::ArrayOf<char16_t>*, int32_t, int32_t)>(&VexalLogWriter::Write), \
      MethodAttr::Public | MethodAttr::Virtual) \
    M("WriteStringToVexalLog", &VexalLogWriter::WriteStringToVexalLog, MethodAttr::Public) \
    M("WriteStringToVexalLogImpl", &VexalLogWriter::WriteStringToVexalLogImpl, MethodAttr::Private)
// Stateless, so any thread may write through it.
class VexalLogWriter : public vexrt::TextWriter
{
    VX_CLASS(VexalLogWriter, vexrt::TextWriter, "VexalEngine", "VexalLogWriter", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    static void Init();
    void Write(vexrt::String* value) override { WriteStringToVexalLog(value); }
    void Write(char16_t value) override { WriteStringToVexalLog(vexrt::NewString(&value, 1)); }
    void Write(vexrt::ArrayOf<char16_t>* buffer, int32_t index, int32_t count) override;
    static void WriteStringToVexalLog(vexrt::String* s)
    {
        if (s)
            WriteStringToVexalLogImpl(s);
    }
    static void WriteStringToVexalLogImpl(vexrt::String* s) { icalls::VexalLogWriter_WriteStringToVexalLogImpl(ToScripting(s)); }
};
} // namespace VexalEngine

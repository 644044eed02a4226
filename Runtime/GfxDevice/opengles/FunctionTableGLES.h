#pragma once
// The GL entry points the OpenGL ES back end calls, one slot each, filled by name at device
// start. A slot the driver cannot fill holds a stand-in that logs once and does nothing, so
// no call ever goes through a null pointer; IsLoaded tells the two apart.
#include <GLES3/gl32.h>
#define GL_GLEXT_PROTOTYPES 1 // declarations only, for the slots' signatures; nothing links them
#include <GLES2/gl2ext.h>
#include <cstddef>
#include <cstdint>
#include <type_traits>

enum FunctionSlotGLES : int32_t
{
#define GLES_SLOT(index, member, core, known, ...) kSlot_##member = index,
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT
    kFunctionSlotCountGLES
};

// Resolves one entry point by name; null when the platform has none.
using GLEntryPointResolver = void (*(*)(const char* name))();
// The platform's resolver. The EGL one: the process's own exports hold only the core names,
// which would leave every alternative empty.
void (*ResolveGLEntryPoint(const char* name))();

struct FunctionTableGLES
{
#define GLES_SLOT(index, member, core, known, ...) std::type_identity_t<__VA_ARGS__> member = nullptr;
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT

    // glGetString, glGetIntegerv and glGetStringi, for reading the extensions before Load;
    // every other slot holds its stand-in until then.
    void LoadBootstrap(GLEntryPointResolver resolve = ResolveGLEntryPoint);
    // Core names, then the alternatives the level and the extension bits allow, then the
    // stand-ins for whatever is still empty.
    void Load(int32_t level, GLEntryPointResolver resolve = ResolveGLEntryPoint);

    bool IsLoaded(FunctionSlotGLES slot) const { return m_Loaded[slot]; }

protected:
    // Puts the stand-in into every empty slot.
    void FillMissing();

private:
    bool m_Loaded[kFunctionSlotCountGLES] = {};
};

// The entry-point name a slot is known by (its core name, else its first alternative).
const char* GetFunctionSlotNameGLES(FunctionSlotGLES slot);

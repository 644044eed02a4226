#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include <sstream>
#include <type_traits>

namespace
{
FakeGLES* gActive = nullptr;

template <typename T>
void AppendArgument(std::ostringstream& out, T value)
{
    if constexpr (std::is_pointer_v<T>)
        out << (value ? "ptr" : "null");
    else if constexpr (std::is_floating_point_v<T>)
        out << value;
    else
        out << static_cast<long long>(value);
}

template <typename... A>
std::string CallText(const char* name, A... args)
{
    std::ostringstream out;
    out << name << '(';
    int written = 0;
    ((out << (written++ ? ", " : ""), AppendArgument(out, args)), ...);
    (void)written;
    out << ')';
    return out.str();
}

// Records the call and returns a zero result.
template <int Slot, typename F>
struct Recorder;
template <int Slot, typename R, typename... A>
struct Recorder<Slot, R (*)(A...)>
{
    static R Call(A... args)
    {
        gActive->calls.push_back(CallText(GetFunctionSlotNameGLES(FunctionSlotGLES(Slot)), args...));
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

void Record(std::string text) { gActive->calls.push_back(std::move(text)); }

const GLubyte* GL_APIENTRY GetString(GLenum name)
{
    Record(CallText("glGetString", name));
    auto found = gActive->strings.find(name);
    return found == gActive->strings.end() ? nullptr : reinterpret_cast<const GLubyte*>(found->second.c_str());
}

const GLubyte* GL_APIENTRY GetStringi(GLenum name, GLuint index)
{
    Record(CallText("glGetStringi", name, index));
    if (name != GL_EXTENSIONS || index >= gActive->extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(gActive->extensions[index].c_str());
}

void GL_APIENTRY GetIntegerv(GLenum name, GLint* value)
{
    Record(CallText("glGetIntegerv", name));
    if (auto found = gActive->integers.find(name); found != gActive->integers.end())
        *value = found->second;
    else if (name == GL_NUM_EXTENSIONS)
        *value = static_cast<GLint>(gActive->extensions.size());
}

void GL_APIENTRY GetTexParameteriv(GLenum target, GLenum name, GLint* value)
{
    Record(CallText("glGetTexParameteriv", target, name));
    if (auto found = gActive->integers.find(name); found != gActive->integers.end())
        *value = found->second;
}

void GL_APIENTRY GenVertexArrays(GLsizei count, GLuint* names)
{
    Record(CallText("glGenVertexArrays", count));
    for (GLsizei i = 0; i < count; ++i)
        gActive->vertexArrays.insert(names[i] = gActive->nextName++);
}

GLboolean GL_APIENTRY IsVertexArray(GLuint name)
{
    Record(CallText("glIsVertexArray", name));
    return gActive->vertexArrays.count(name) ? GL_TRUE : GL_FALSE;
}

// Buffers, textures and samplers get fresh names too.
template <int Slot>
void GL_APIENTRY GenNames(GLsizei count, GLuint* names)
{
    gActive->calls.push_back(CallText(GetFunctionSlotNameGLES(FunctionSlotGLES(Slot)), count));
    for (GLsizei i = 0; i < count; ++i)
        names[i] = gActive->nextName++;
}

GLsync GL_APIENTRY FenceSync(GLenum condition, GLbitfield flags)
{
    Record(CallText("glFenceSync", condition, flags));
    return reinterpret_cast<GLsync>(static_cast<uintptr_t>(gActive->nextName++));
}

GLenum GL_APIENTRY ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(sync);
    Record(CallText("glClientWaitSync", id, flags, timeout));
    return gActive->signalledFences.count(id) ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
}

void GL_APIENTRY DeleteSync(GLsync sync) { Record(CallText("glDeleteSync", reinterpret_cast<uintptr_t>(sync))); }

void GL_APIENTRY VertexAttrib4fv(GLuint index, const GLfloat* v)
{
    Record(CallText("glVertexAttrib4fv", index, v[0], v[1], v[2], v[3]));
}

using Entry = void (*)();

struct EntryByName
{
    const char* core;
    const char* known;
    Entry entry;
};

const EntryByName kEntries[] = {
#define GLES_SLOT(index, member, core, known, ...) {core, known, reinterpret_cast<Entry>(&Recorder<index, __VA_ARGS__>::Call)},
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT
};

Entry Scripted(std::string_view name)
{
    if (name == "glGetString")
        return reinterpret_cast<Entry>(&GetString);
    if (name == "glGetStringi")
        return reinterpret_cast<Entry>(&GetStringi);
    if (name == "glGetIntegerv")
        return reinterpret_cast<Entry>(&GetIntegerv);
    if (name == "glGetTexParameteriv")
        return reinterpret_cast<Entry>(&GetTexParameteriv);
    if (name == "glGenVertexArrays")
        return reinterpret_cast<Entry>(&GenVertexArrays);
    if (name == "glIsVertexArray")
        return reinterpret_cast<Entry>(&IsVertexArray);
    if (name == "glGenBuffers")
        return reinterpret_cast<Entry>(&GenNames<kSlot_glGenBuffers>);
    if (name == "glGenTextures")
        return reinterpret_cast<Entry>(&GenNames<kSlot_glGenTextures>);
    if (name == "glGenSamplers")
        return reinterpret_cast<Entry>(&GenNames<kSlot_glGenSamplers>);
    if (name == "glFenceSync")
        return reinterpret_cast<Entry>(&FenceSync);
    if (name == "glClientWaitSync")
        return reinterpret_cast<Entry>(&ClientWaitSync);
    if (name == "glDeleteSync")
        return reinterpret_cast<Entry>(&DeleteSync);
    if (name == "glVertexAttrib4fv")
        return reinterpret_cast<Entry>(&VertexAttrib4fv);
    return nullptr;
}
} // namespace

FakeGLES::FakeGLES()
{
    gActive = this;
}

FakeGLES::~FakeGLES()
{
    if (gActive == this)
        gActive = nullptr;
}

FakeGLES& FakeGLES::Active() { return *gActive; }

void (*FakeGLES::Resolve(const char* name))()
{
    if (!gActive || gActive->unexported.count(name))
        return nullptr;
    // An alternative resolves to its slot's recorder, which logs the slot's name.
    auto alternative = gActive->alsoExported.find(name);
    const char* wanted = alternative != gActive->alsoExported.end() ? alternative->second.c_str() : name;
    for (const EntryByName& row : kEntries)
    {
        if ((row.core && std::string_view(row.core) == wanted) || std::string_view(row.known) == wanted)
        {
            if (Entry scripted = Scripted(row.known))
                return scripted;
            return row.entry;
        }
    }
    return nullptr;
}

int FakeGLES::CountCalls(const std::string& entryPoint) const
{
    int count = 0;
    for (const std::string& call : calls)
        count += call.compare(0, entryPoint.size() + 1, entryPoint + "(") == 0;
    return count;
}

bool FakeGLES::Called(const std::string& callText) const
{
    for (const std::string& call : calls)
        if (call == callText)
            return true;
    return false;
}

void FakeGLES::SetVersion(const char* version, GLint major, GLint minor)
{
    strings[GL_VERSION] = version;
    integers[GL_MAJOR_VERSION] = major;
    integers[GL_MINOR_VERSION] = minor;
}

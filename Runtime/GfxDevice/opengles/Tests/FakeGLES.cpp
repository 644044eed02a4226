#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include <algorithm>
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

void GL_APIENTRY GetInternalformativ(GLenum target, GLenum internalFormat, GLenum name, GLsizei count, GLint* values)
{
    Record(CallText("glGetInternalformativ", target, internalFormat, name, count));
    if (auto found = gActive->integers.find(name); found != gActive->integers.end() && count > 0)
        *values = found->second;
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

// Buffers, textures, samplers, framebuffers and renderbuffers get fresh names too.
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
    if (gActive->unknownFences.count(id))
        return GL_WAIT_FAILED;
    return gActive->signalledFences.count(id) ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
}

void GL_APIENTRY DeleteSync(GLsync sync) { Record(CallText("glDeleteSync", reinterpret_cast<uintptr_t>(sync))); }

void GL_APIENTRY VertexAttrib4fv(GLuint index, const GLfloat* v)
{
    Record(CallText("glVertexAttrib4fv", index, v[0], v[1], v[2], v[3]));
}

void GL_APIENTRY Uniform4fv(GLint location, GLsizei count, const GLfloat* v)
{
    Record(CallText("glUniform4fv", location, count, v[0], v[1], v[2], v[3]));
}
template <int Slot>
GLuint GL_APIENTRY CreateName(GLenum type)
{
    gActive->calls.push_back(CallText(GetFunctionSlotNameGLES(FunctionSlotGLES(Slot)), type));
    return gActive->nextName++;
}
GLuint GL_APIENTRY CreateProgram()
{
    Record("glCreateProgram()");
    return gActive->nextName++;
}
template <int Slot>
void GL_APIENTRY GetObjectParameter(GLuint name, GLenum parameter, GLint* value)
{
    gActive->calls.push_back(CallText(GetFunctionSlotNameGLES(FunctionSlotGLES(Slot)), name, parameter, value));
    if (parameter == GL_LINK_STATUS && !gActive->linkStatuses.empty())
    {
        *value = gActive->linkStatuses.front();
        gActive->linkStatuses.erase(gActive->linkStatuses.begin());
        return;
    }
    if (auto found = gActive->integers.find(parameter); found != gActive->integers.end())
        *value = found->second;
}
template <int Slot>
void GL_APIENTRY GetInfoLog(GLuint name, GLsizei size, GLsizei* length, GLchar* log)
{
    gActive->calls.push_back(CallText(GetFunctionSlotNameGLES(FunctionSlotGLES(Slot)), name, size, length, log));
    const size_t n = size > 0 ? std::min(gActive->infoLog.size(), static_cast<size_t>(size - 1)) : 0;
    if (size > 0)
    {
        gActive->infoLog.copy(log, n);
        log[n] = '\0';
    }
    if (length != nullptr)
        *length = static_cast<GLsizei>(n);
}
void GL_APIENTRY ShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths)
{
    Record(CallText("glShaderSource", shader, count, texts, lengths));
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text += lengths != nullptr && lengths[i] >= 0 ? std::string(texts[i], size_t(lengths[i])) : std::string(texts[i]);
    gActive->shaderSources.push_back(std::move(text));
}
void GL_APIENTRY BindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    Record(CallText("glBindAttribLocation", program, index));
    gActive->calls.back().insert(gActive->calls.back().size() - 1, std::string(", ") + name);
}
GLenum GL_APIENTRY GetError()
{
    Record("glGetError()");
    if (gActive->pendingErrors.empty())
        return GL_NO_ERROR;
    const GLenum error = gActive->pendingErrors.front();
    gActive->pendingErrors.erase(gActive->pendingErrors.begin());
    return error;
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
    if (name == "glGetInternalformativ")
        return reinterpret_cast<Entry>(&GetInternalformativ);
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
    if (name == "glGenFramebuffers")
        return reinterpret_cast<Entry>(&GenNames<kSlot_glGenFramebuffers>);
    if (name == "glGenRenderbuffers")
        return reinterpret_cast<Entry>(&GenNames<kSlot_glGenRenderbuffers>);
    if (name == "glFenceSync")
        return reinterpret_cast<Entry>(&FenceSync);
    if (name == "glClientWaitSync")
        return reinterpret_cast<Entry>(&ClientWaitSync);
    if (name == "glDeleteSync")
        return reinterpret_cast<Entry>(&DeleteSync);
    if (name == "glVertexAttrib4fv")
        return reinterpret_cast<Entry>(&VertexAttrib4fv);
    if (name == "glUniform4fv")
        return reinterpret_cast<Entry>(&Uniform4fv);
    if (name == "glCreateShader")
        return reinterpret_cast<Entry>(&CreateName<kSlot_glCreateShader>);
    if (name == "glCreateProgram")
        return reinterpret_cast<Entry>(&CreateProgram);
    if (name == "glGetShaderiv")
        return reinterpret_cast<Entry>(&GetObjectParameter<kSlot_glGetShaderiv>);
    if (name == "glGetProgramiv")
        return reinterpret_cast<Entry>(&GetObjectParameter<kSlot_glGetProgramiv>);
    if (name == "glGetShaderInfoLog")
        return reinterpret_cast<Entry>(&GetInfoLog<kSlot_glGetShaderInfoLog>);
    if (name == "glGetProgramInfoLog")
        return reinterpret_cast<Entry>(&GetInfoLog<kSlot_glGetProgramInfoLog>);
    if (name == "glGetError")
        return reinterpret_cast<Entry>(&GetError);
    if (name == "glShaderSource")
        return reinterpret_cast<Entry>(&ShaderSource);
    if (name == "glBindAttribLocation")
        return reinterpret_cast<Entry>(&BindAttribLocation);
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

#pragma once
// A scriptable GL driver for the GL layer's tests: its strings, integer limits and extension
// names are set by the test, every entry point it exports records its call ("glEnable(3042)";
// pointers show as ptr or null, glVertexAttrib4fv and glUniform4fv show their four values, glBindAttribLocation its name, the glGen* calls only
// their count, syncs by number), and object names are handed out (vertex arrays are also remembered). One fake is active at a time.
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

struct FakeGLES
{
    std::map<GLenum, std::string> strings;           // glGetString; absent names give null
    std::vector<std::string> extensions;             // glGetStringi (GL_EXTENSIONS, i)
    std::map<GLenum, GLint> integers;                // glGetIntegerv, glGetTexParameteriv and glGetInternalformativ; absent names leave the value alone
    std::set<std::string> unexported;                // core names this driver lacks
    std::map<std::string, std::string> alsoExported; // alternative name -> the name of the slot it fills
    std::vector<std::string> calls;
    std::set<GLuint> vertexArrays;
    std::set<uintptr_t> signalledFences; // glClientWaitSync answers GL_ALREADY_SIGNALED for these
    std::set<uintptr_t> unknownFences;   // and GL_WAIT_FAILED for these
    // glGetShaderiv and glGetProgramiv answer from `integers` too; both info logs give this text.
    std::string infoLog;
    std::vector<GLenum> pendingErrors;      // glGetError hands these out first to last, then 0
    std::vector<GLint> linkStatuses;        // GL_LINK_STATUS answers first to last, then `integers`
    std::vector<std::string> shaderSources; // each glShaderSource text, in call order
    GLuint nextName = 1;

    FakeGLES();
    ~FakeGLES();
    FakeGLES(const FakeGLES&) = delete;
    FakeGLES& operator=(const FakeGLES&) = delete;

    // The resolver to hand to Load/Init: the active fake's entry points by name.
    static void (*Resolve(const char* name))();
    static FakeGLES& Active();

    // Calls recorded for one entry point, and whether an exact call text was recorded.
    int CountCalls(const std::string& entryPoint) const;
    bool Called(const std::string& callText) const;
    void SetVersion(const char* version, GLint major, GLint minor);
};

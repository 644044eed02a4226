#include "Host/GL/OnDemandLibrary.h"
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

namespace host
{
OnDemandLibrary::OnDemandLibrary(const char* file, const char* const* names, size_t count) : m_File(file), m_Names(names), m_Count(count)
{
}

OnDemandLibrary::~OnDemandLibrary()
{
    delete[] m_Functions;
}

bool OnDemandLibrary::Load(std::string* error)
{
    std::call_once(m_Once, [this] {
        // Kept open for the process: the functions are called until it ends.
        void* handle = dlopen(m_File, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            // The loader's message begins with the file's name, which ours already gives.
            std::string why = dlerror();
            const std::string named = std::string(m_File) + ": ";
            if (why.compare(0, named.size(), named) == 0)
                why.erase(0, named.size());
            m_Error = "cannot load " + named + why;
            return;
        }
        void** functions = new void*[m_Count];
        for (size_t i = 0; i < m_Count; ++i)
            if (!(functions[i] = dlsym(handle, m_Names[i])))
            {
                m_Error = std::string(m_File) + " has no " + m_Names[i];
                delete[] functions;
                return;
            }
        m_Functions = functions;
    });
    if (!m_Functions && error)
        *error = m_Error;
    return m_Functions != nullptr;
}

void* OnDemandLibrary::Function(size_t index)
{
    if (!Load())
    {
        std::fprintf(stderr, "%s\n", m_Error.c_str());
        std::abort();
    }
    return m_Functions[index];
}
} // namespace host

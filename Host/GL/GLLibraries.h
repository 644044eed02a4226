#pragma once
// EGL and GLES, opened when the GL device or a window first needs a display, not at start-up.
#include "Host/GL/OnDemandLibrary.h"

namespace host::gl
{
namespace egl
{
host::OnDemandLibrary& Library();
}
namespace gles
{
host::OnDemandLibrary& Library();
}
} // namespace host::gl

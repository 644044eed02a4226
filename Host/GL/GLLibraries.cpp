#include "Host/GL/GLLibraries.h"
#include <EGL/egl.h>
#include <GLES3/gl3.h>

#define VX_ON_DEMAND_SPACE host::gl::egl
#define VX_ON_DEMAND_FILE "libEGL.so.1"
#define VX_ON_DEMAND_LIST "Host/GL/EglFunctions.def"
#include "Host/GL/OnDemandForwarders.inc"

#define VX_ON_DEMAND_SPACE host::gl::gles
#define VX_ON_DEMAND_FILE "libGLESv2.so.2"
#define VX_ON_DEMAND_LIST "Host/GL/GlesFunctions.def"
#include "Host/GL/OnDemandForwarders.inc"

#include "shaders/Include/Meta.glsl"

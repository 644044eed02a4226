#include "shaders/Unlit-Color/Unlit-Color.glsl"

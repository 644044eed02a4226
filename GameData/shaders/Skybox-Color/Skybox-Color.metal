#include "shaders/Unlit-Color/Unlit-Color.metal"

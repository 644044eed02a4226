#include "shaders/Include/Meta.metal"

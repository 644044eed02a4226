#include "Managed/Engine/Shader.h"

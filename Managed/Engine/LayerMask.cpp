#include "Managed/Engine/LayerMask.h"

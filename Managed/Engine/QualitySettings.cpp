#include "Managed/Engine/QualitySettings.h"

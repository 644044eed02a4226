#include "Low/Base.h"
#include "High/Top.h"

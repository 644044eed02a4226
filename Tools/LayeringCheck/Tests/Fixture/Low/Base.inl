#include "High/Top.h"
#include "NotThere.h"

#pragma once
#include "Low/Base.h"
#include "Middle/Uses.h"
#include "Helper.h"

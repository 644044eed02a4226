// The one way the runtime includes the collector: thread support must be on in every unit.
#pragma once
#ifndef GC_THREADS
#define GC_THREADS 1
#endif
#include <gc/gc.h>

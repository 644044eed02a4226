// The object model every test of this executable runs over.
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

// The UI tests run over the engine's own game objects, transforms, input and time, started as
// the engine's managed tests start them (those sources are compiled inside that executable's
// batches, so this one takes them in here; the fakes last, since they declare names of
// their own that the start-up headers must not see).
#include "Managed/Engine/Tests/GameObjectTestSupport.cpp"
#include "Managed/Engine/Tests/TransformTestSupport.cpp"
#include "Managed/Engine/Tests/InputTestSupport.cpp"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.cpp"

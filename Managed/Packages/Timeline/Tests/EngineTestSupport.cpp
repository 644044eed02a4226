// The timeline's tests run over the engine's own objects and playable graphs, started as the
// engine's managed tests start them. Those sources are compiled inside that executable's source
// batches, so this executable takes them in here: the fakes last, since they declare names of
// their own that the start-up headers must not see.
#include "Managed/Engine/Tests/GameObjectTestSupport.cpp"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.cpp"

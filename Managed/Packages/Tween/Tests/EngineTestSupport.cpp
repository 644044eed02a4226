// The kit's tests run over real transforms and a real time manager, started as the engine's own
// managed tests start them. Those sources are compiled inside that executable's batches,
// so this executable takes them in here: the fakes last, since they declare names of their own
// (a fake GameObject among them) that the start-up headers must not see.
#include "Managed/Engine/Tests/GameObjectTestSupport.cpp"
#include "Managed/Engine/Tests/TransformTestSupport.cpp"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.cpp"

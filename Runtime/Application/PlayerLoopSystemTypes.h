#pragma once
// The managed system types of the default player loop, found in the core module by their
// nested names ("Initialization/PlayerUpdateTime"), in default execution order.
struct PlayerLoopCallbackTable;

inline constexpr const char* kPlayerLoopTypesAssembly = "VexalEngine.CoreModule.dll";
inline constexpr const char* kPlayerLoopTypesNamespace = "VexalEngine.Experimental.PlayerLoop";

void FillPlayerLoopSystemTypes(PlayerLoopCallbackTable& table);

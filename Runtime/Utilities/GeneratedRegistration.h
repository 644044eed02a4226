#pragma once
// The registration each executable runs first thing in main, generated for it from the
// registration macros of the libraries it links and of its own sources (Tools/Registration).

// Every linked library's Register<Library>() in build order, then RegisterAllClasses; once.
void RegisterBuild();
// Every engine class with its module name, once; before the type indices are assigned.
void RegisterAllClasses();

// Start-up work of a unit that no other registration covers, run by its library's generated
// Register<Library>(): VX_REGISTER_AT_START(Name) { ... } at namespace scope.
#define VX_REGISTER_AT_START(name) extern "C" void VxRegisterAtStart_##name()

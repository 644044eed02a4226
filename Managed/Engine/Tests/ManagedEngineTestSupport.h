// Fakes standing in for the engine's native bindings: each records its call in one journal, so
// a test sees which native function a managed method reached and with what.
#pragma once
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace managedtests
{
// Registers every fake under its internal-call name, once per process (before any wrapper
// binds, since a bound slot keeps its function).
void InstallFakeNatives();

std::vector<std::string>& Journal();
std::string TakeJournal(); // the entries joined by "; ", then cleared

// What the fakes answer.
struct FakeAnswers
{
    int32_t platform = 0;
    bool isPlaying = false;
    int32_t language = 0;
    bool enabled = false;
    int32_t deviceType = 0;
    bool gameObjectMissing = false;
};
FakeAnswers& Answers();

using ::RaisedBy; // the binding tests' helper
std::string ClassNameOf(vexrt::Object* object);
std::string MessageOf(vexrt::Exception* exception);
std::string Utf8(const vexrt::String* string);
} // namespace managedtests

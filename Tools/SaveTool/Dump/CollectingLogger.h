// The save tool's logger: the errors the serializer reports while a command runs are collected
// as lines of standard error, and the command then fails.
#pragma once
#include <string>
#include "Managed/Serializer/Config/DebugContext.h"

namespace savetool
{

// Points at the running command's errors and result flag for the length of the scope.
class CollectErrors
{
public:
    CollectErrors(std::string& errors, bool& ok);
    CollectErrors(const CollectErrors&) = delete;
    CollectErrors& operator=(const CollectErrors&) = delete;
    ~CollectErrors();
};

Parvex::Serialization::CustomLogger* CollectingLogger();

} // namespace savetool

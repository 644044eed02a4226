#include "Tools/SaveTool/Dump/CollectingLogger.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace savetool
{
using namespace vexrt;
using namespace Parvex::Serialization;

namespace
{
std::string* s_Errors;
bool* s_Ok;

void Collect(const std::string& line)
{
    if (!s_Errors)
        return;
    *s_Errors += line + "\n";
    *s_Ok = false;
}
} // namespace

CollectErrors::CollectErrors(std::string& errors, bool& ok)
{
    s_Errors = &errors;
    s_Ok = &ok;
}

CollectErrors::~CollectErrors()
{
    s_Errors = nullptr;
    s_Ok = nullptr;
}

CustomLogger* CollectingLogger()
{
    return CustomLogger::Create(TextCallback::Create(nullptr, [](vexrt::Object*, String*) {}),
                                TextCallback::Create(nullptr, [](vexrt::Object*, String* message) { Collect(Utf8(message)); }),
                                ExceptionCallback::Create(nullptr, [](vexrt::Object*, Exception* e) { Collect(Utf8(e->get_Message())); }));
}

} // namespace savetool

#include "Runtime/Scripting/JsonUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The JSON utility's instruction bits; references travel as instance IDs.
constexpr uint32_t kJSONUtilityFlags = 0x4000;
// Stored by the reader for its callers; unused by the reader itself.
constexpr uint32_t kJSONUtilityReaderData = 6;
} // namespace

void WriteObjectToJSON(ScriptingObjectPtr object, core::string& result, bool pretty, uint32_t extraFlags)
{
    if (!object)
        return;
    JSONWrite writer(extraFlags | kJSONUtilityFlags);
    TransferScriptObjectJSON(writer, object, ScriptingObjectGetClass(object), nullptr);
    writer.OutputToString(result, pretty);
}

core::string ToJsonString(ScriptingObjectPtr object, bool pretty)
{
    core::string result(kMemTempAlloc);
    WriteObjectToJSON(object, result, pretty, 0);
    return result;
}

JSONRead* OpenJSONReader(core::string& text, core::string& error, uint32_t extraFlags)
{
    JSONRead* reader = VX_NEW(JSONRead, kMemTempAlloc, text.data(), text.size(), extraFlags | kJSONUtilityFlags, kJSONUtilityReaderData, true);
    if (reader->HasParseError())
        error = Format("JSON parse error: %s", reader->GetParseErrorMessage());
    else if (!reader->IsRootObject())
        error = "JSON must represent an object type.";
    else
        return reader;
    DestroyJSONReader(reader);
    return nullptr;
}

void DestroyJSONReader(JSONRead* reader)
{
    if (reader)
        VX_DELETE(reader, kMemTempAlloc);
}

bool OverwriteObjectFromJSON(core::string& text, ScriptingObjectPtr object, core::string& error)
{
    JSONRead* reader = OpenJSONReader(text, error, 0);
    if (!reader)
        return false;
    TransferScriptObjectJSON(*reader, object, ScriptingObjectGetClass(object), nullptr);
    DestroyJSONReader(reader);
    return true;
}

ScriptingObjectPtr CreateObjectFromJSON(core::string& text, ScriptingClassPtr klass, core::string& error)
{
    JSONRead* reader = OpenJSONReader(text, error, 0);
    if (!reader)
        return nullptr;
    ScriptingObjectPtr object = ScriptingObjectNewConstructedLogged(klass);
    if (object)
        TransferScriptObjectJSON(*reader, object, klass, nullptr);
    DestroyJSONReader(reader);
    return object;
}

ScriptingObjectPtr FromJsonString(const char* text, size_t length, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
                                  ScriptingExceptionPtr* exception)
{
    core::string copy(text, length, kMemTempAlloc);
    core::string error(kMemTempAlloc);
    ScriptingObjectPtr result = nullptr;
    if (objectToOverwrite)
        result = OverwriteObjectFromJSON(copy, objectToOverwrite, error) ? objectToOverwrite : nullptr;
    else if (klass)
        result = CreateObjectFromJSON(copy, klass, error);
    if (!error.empty())
    {
        if (exception)
            *exception = Scripting::CreateArgumentException("%s", error.c_str());
        return nullptr;
    }
    return result;
}

ScriptingStringPtr JsonUtility_ToJsonInternal(ScriptingObjectPtr object, bool prettyPrint, ScriptingExceptionPtr* exception)
{
    if (!object)
    {
        if (exception)
            *exception = Scripting::CreateArgumentNullException("obj");
        return nullptr;
    }
    return ScriptingStringFromUTF8(ToJsonString(object, prettyPrint).c_str());
}

ScriptingObjectPtr JsonUtility_FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type,
                                                ScriptingExceptionPtr* exception)
{
    core::string text = json ? ScriptingStringToUTF8(json) : core::string(kMemTempAlloc);
    ScriptingClassPtr klass = type ? ScriptingClassFromTypeObject(type) : nullptr;
    return FromJsonString(text.c_str(), text.size(), objectToOverwrite, klass, exception);
}

#pragma once
// Scripts' objects to JSON text and back: the serialized fields of a managed object as one
// JSON object, read into a new instance of a class or into an existing object.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class JSONRead;

// The fields' JSON, empty for a null object.
core::string ToJsonString(ScriptingObjectPtr object, bool pretty);
void WriteObjectToJSON(ScriptingObjectPtr object, core::string& result, bool pretty, uint32_t extraFlags);

// The object read into (the one given, or a new instance of `klass`), or null with an
// ArgumentException in `exception` when the text is refused; a refused text changes nothing.
ScriptingObjectPtr FromJsonString(const char* text, size_t length, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
                                  ScriptingExceptionPtr* exception);
// `text` is parsed in place: it is changed, and must stay alive while the object is read.
ScriptingObjectPtr CreateObjectFromJSON(core::string& text, ScriptingClassPtr klass, core::string& error);
bool OverwriteObjectFromJSON(core::string& text, ScriptingObjectPtr object, core::string& error);
// A reader on the document's root object, or null with `error` set. Free with DestroyJSONReader.
JSONRead* OpenJSONReader(core::string& text, core::string& error, uint32_t extraFlags);
void DestroyJSONReader(JSONRead* reader);

// What the managed JsonUtility's internal calls do (they raise what these hand back).
ScriptingStringPtr JsonUtility_ToJsonInternal(ScriptingObjectPtr object, bool prettyPrint, ScriptingExceptionPtr* exception);
ScriptingObjectPtr JsonUtility_FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type,
                                                ScriptingExceptionPtr* exception);

#pragma once
// JSON read and write of script fields through the transfer programs of the two JSON kinds.
#include "Runtime/Scripting/TransferProgram.h"

class JSONRead;
class JSONWrite;

void FillJSONReadTable(FieldTransferTable& table);
void FillJSONWriteTable(FieldTransferTable& table);
void BuildJSONFieldTransferTables();

// The JSON module: builds its tables after the binary ones each time the scripting manager
// has loaded, and compiles the JSON programs into every new class cache.
void InitializeJSONSerializeModule();
void CleanupJSONSerializeModule();

// Reads or writes the serialized fields of `instance`; the cache may be null.
void TransferScriptObjectJSON(JSONRead& reader, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferScriptObjectJSON(JSONWrite& writer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache);

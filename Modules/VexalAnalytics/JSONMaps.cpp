#include "Modules/VexalAnalytics/JSONMaps.h"
#include <rapidjson/document.h>
#include "Runtime/Logging/LogAssert.h"

namespace VexalEngine::Analytics
{
JSONNodeKind CurrentNodeKind(const JSONRead& reader)
{
    const JSONValue* node = reader.GetCurrentNode();
    if (node == nullptr || node->IsNull())
        return JSONNodeKind::kAbsentOrNull;
    if (node->IsArray())
        return JSONNodeKind::kArray;
    if (node->IsObject())
        return JSONNodeKind::kObject;
    return JSONNodeKind::kOther;
}

void LogUnexpectedNodeType() { LogMessageAt("Unexpected node type.", "", 0, kLogModeError); }
} // namespace VexalEngine::Analytics

#include "Runtime/Scripting/GUIStyleJSON.h"
#include <rapidjson/document.h>
#include <strings.h>

bool guistylejson::IsTrueNode(const JSONValue* node)
{
    if (!node)
        return false;
    if (node->IsTrue())
        return true;
    if (node->IsString())
        return strcasecmp(node->GetString(), "true") == 0;
    return node->IsNumber() && node->GetDouble() != 0.0;
}

#include "Modules/VexalWebRequest/Public/WebRequestTypes.h"
#include "Runtime/Utilities/Word.h"

const core::string* HeaderHelper::Find(const char* name) const
{
    for (const Entry& entry : m_Entries)
        if (CompareCaseInsensitive(entry.name.c_str(), name) == 0)
            return &entry.value;
    return nullptr;
}

void HeaderHelper::Set(const char* name, const char* value, bool replace)
{
    for (Entry& entry : m_Entries)
    {
        if (CompareCaseInsensitive(entry.name.c_str(), name) != 0)
            continue;
        if (replace)
            entry.value = value;
        else
        {
            entry.value += ",";
            entry.value += value;
        }
        return;
    }
    m_Entries.push_back(Entry{core::string(name, kMemWebRequest), core::string(value, kMemWebRequest)});
}

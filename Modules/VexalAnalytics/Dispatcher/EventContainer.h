#pragma once
// A batch of analytics event lines sharing one session header and one group header, kept
// on disk as a folder of the event archive: "e" the event file, "s" and "g" the headers,
// "c" the line count, "p" how many lines were sent, "d" the mark of a delivered container.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace VexalEngine::Analytics
{
struct ContainerLines
{
    core::string sessionLine{kMemCloudService};
    core::string groupLine{kMemCloudService};
    dynamic_array<core::string> lines{kMemDynamicArray};
    dynamic_array<uint32_t> lineFlags{kMemDynamicArray};
};

struct ContainerId
{
    uint32_t seconds = 0;
    uint32_t counter = 0;
};

// The identifier at the start of a name: seconds × 100000 + counter.
uint64_t ParseContainerNumber(const char* name);
ContainerId ParseContainerId(const char* name);
// The eight hexadecimal digits after the first "."; 0 without one.
uint32_t ParseHeaderHash(const char* name);
// The hash a container's name carries for its session header.
uint32_t HashSessionHeader(const core::string& header);

class EventContainer
{
public:
    explicit EventContainer(const core::string& baseFolder = core::string()) : m_BaseFolder(baseFolder) {}

    void Reset();
    bool AddEvent(const core::string& line, uint32_t flags);
    bool Save();
    bool Load(const core::string& name, char* buffer, size_t bufferSize);
    bool SavePosition();
    static bool MarkDone(const core::string& baseFolder, const core::string& name);
    static bool IsMarkedDone(const core::string& baseFolder, const core::string& name);

    const core::string& GetSessionHeader() const { return m_SessionHeader.empty() ? m_Lines.sessionLine : m_SessionHeader; }
    const core::string& GetGroupHeader() const { return m_GroupHeader.empty() ? m_Lines.groupLine : m_GroupHeader; }
    void SetSessionHeader(const core::string& text);
    void SetGroupHeader(const core::string& text);

    void SetBaseFolder(const core::string& folder) { m_BaseFolder = folder; }
    const core::string& GetBaseFolder() const { return m_BaseFolder; }
    const core::string& GetName() const { return m_Name; }
    core::string GetFolder() const;
    const ContainerLines& GetLines() const { return m_Lines; }
    size_t GetEventCount() const { return m_Lines.lines.size(); }
    uint64_t GetId() const { return m_Id; }
    uint32_t GetPosition() const { return m_Position; }
    void SetPosition(uint32_t position) { m_Position = position; }

    bool m_InUse = false;
    bool m_LinesChanged = false;
    bool m_HeadersChanged = false;
    bool m_HeldByDispatcher = false;

private:
    void MakeId();
    core::string EventFileText() const;

    core::string m_BaseFolder{kMemCloudService};
    core::string m_Name{kMemCloudService};
    core::string m_GroupHeader{kMemCloudService};
    core::string m_SessionHeader{kMemCloudService};
    ContainerLines m_Lines;
    uint64_t m_Id = 0;
    uint32_t m_Seconds = 0;
    uint16_t m_Counter = 0;
    uint32_t m_Position = 0;
};

// Container names as the archive lists them, oldest first once sorted.
struct ContainerNameList
{
    dynamic_array<core::string> names{kMemCloudService};
    bool unsorted = true;
};
// By identifier, then by header hash; names that differ are all kept.
void SortContainerNames(ContainerNameList& list);
} // namespace VexalEngine::Analytics

#include "Modules/VexalAnalytics/Dispatcher/EventContainer.h"
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Modules/VexalAnalytics/Dispatcher/StorageFiles.h"
#include "Runtime/File/FileSystem.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/XXHash.h"

namespace VexalEngine::Analytics
{
namespace
{
constexpr uint32_t kHeaderHashSeed = 0x8F37154B;
constexpr uint64_t kIdsPerSecond = 100000;

// Process-wide, wrapping at 65536: two containers made in one second still differ.
std::atomic<uint16_t> gNextContainerCounter{0};

// A decimal number of at most 32 bits at `text`; false when there is none or it overflows.
bool ParseDecimal32(const char* text, size_t length, size_t& used, uint32_t& value)
{
    uint64_t number = 0;
    used = 0;
    while (used < length && text[used] >= '0' && text[used] <= '9')
    {
        number = number * 10 + uint64_t(text[used] - '0');
        if (number > UINT32_MAX)
            return false;
        ++used;
    }
    value = uint32_t(number);
    return used > 0;
}

bool WriteText(const core::string& folder, const char* file, const core::string& text)
{
    return WriteFileReplacing(JoinPath(folder, file), text.data(), text.size());
}

bool WriteNumber(const core::string& folder, const char* file, unsigned long number)
{
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%lu", number);
    return WriteFileReplacing(JoinPath(folder, file), text, size_t(length));
}

void ParseLine(ContainerLines& lines, const char* text, size_t length)
{
    if (length == 0)
        return;
    if (length >= 4 && std::memcmp(text, "(s)|", 4) == 0)
    {
        lines.sessionLine.assign(text + 4, length - 4);
        return;
    }
    if (length >= 4 && std::memcmp(text, "(g)|", 4) == 0)
    {
        lines.groupLine.assign(text + 4, length - 4);
        return;
    }
    uint32_t flags = 0;
    size_t start = 0;
    if (text[0] == '(')
    {
        const char* close = static_cast<const char*>(std::memchr(text, ')', length));
        size_t used = 0;
        uint32_t number = 0;
        if (close != nullptr && ParseDecimal32(text + 1, length - 1, used, number))
        {
            flags = number;
            start = size_t(close - text) + 1;
        }
    }
    lines.lines.push_back(core::string(text + start, length - start, kMemCloudService));
    lines.lineFlags.push_back(flags);
}
} // namespace

uint64_t ParseContainerNumber(const char* name)
{
    uint64_t number = 0;
    for (const char* c = name; *c >= '0' && *c <= '9'; ++c)
    {
        if (number > (UINT64_MAX - 9) / 10)
            break;
        number = number * 10 + uint64_t(*c - '0');
    }
    return number;
}

ContainerId ParseContainerId(const char* name)
{
    const uint64_t number = ParseContainerNumber(name);
    return ContainerId{uint32_t(number / kIdsPerSecond), uint32_t(number % kIdsPerSecond)};
}

uint32_t ParseHeaderHash(const char* name)
{
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr)
        return 0;
    uint32_t hash = 0;
    for (const char* c = dot + 1; c < dot + 9 && *c; ++c)
    {
        const char d = *c;
        const int digit = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                       : d >= 'A' && d <= 'F'   ? d - 'A' + 10
                                                                                : -1;
        if (digit < 0)
            break;
        hash = hash * 16 + uint32_t(digit);
    }
    return hash;
}

uint32_t HashSessionHeader(const core::string& header) { return ComputeXXHash32(header.data(), header.size(), kHeaderHashSeed); }

void EventContainer::Reset()
{
    m_Name.clear();
    m_GroupHeader.clear();
    m_SessionHeader.clear();
    m_Lines = ContainerLines();
    m_Id = 0;
    m_Seconds = 0;
    m_Counter = 0;
    m_Position = 0;
    m_InUse = m_LinesChanged = m_HeadersChanged = m_HeldByDispatcher = false;
}

void EventContainer::SetSessionHeader(const core::string& text)
{
    m_SessionHeader = text;
    m_Lines.sessionLine = text;
    m_HeadersChanged = true;
}

void EventContainer::SetGroupHeader(const core::string& text)
{
    m_GroupHeader = text;
    m_Lines.groupLine = text;
    m_HeadersChanged = true;
}

void EventContainer::MakeId()
{
    m_Seconds = uint32_t(EpochMilliseconds() / 1000);
    m_Counter = gNextContainerCounter.fetch_add(1);
    m_Id = uint64_t(m_Seconds) * kIdsPerSecond + m_Counter;
}

bool EventContainer::AddEvent(const core::string& line, uint32_t flags)
{
    m_Lines.lines.push_back(line);
    m_Lines.lineFlags.push_back(flags);
    if (m_Id == 0)
        MakeId();
    m_LinesChanged = true;
    return true;
}

core::string EventContainer::GetFolder() const { return JoinPath(m_BaseFolder, m_Name); }

core::string EventContainer::EventFileText() const
{
    size_t length = m_Lines.sessionLine.size() + m_Lines.groupLine.size() + 16;
    for (const core::string& line : m_Lines.lines)
        length += line.size() + 16;
    core::string text(kMemCloudService);
    text.reserve(length);
    if (!m_Lines.sessionLine.empty())
        text.append("(s)|").append(m_Lines.sessionLine).append("\n");
    if (!m_Lines.groupLine.empty())
        text.append("(g)|").append(m_Lines.groupLine).append("\n");
    for (size_t i = 0; i < m_Lines.lines.size(); ++i)
    {
        if (m_Lines.lineFlags[i] != 0)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "(%u)", m_Lines.lineFlags[i]);
            text.append(prefix);
        }
        text.append(m_Lines.lines[i]).append("\n");
    }
    return text;
}

bool EventContainer::Save()
{
    if (m_Name.empty())
    {
        if (m_Id == 0)
            MakeId();
        char name[48];
        std::snprintf(name, sizeof(name), "%" PRIu64 ".%08x", m_Id, HashSessionHeader(GetSessionHeader()));
        m_Name = name;
    }
    const core::string folder = GetFolder();
    if (!CreateDirectory(folder))
        return false;
    bool sessionWritten = true;
    if (m_HeadersChanged)
    {
        sessionWritten = WriteText(folder, "s", GetSessionHeader());
        if (!GetGroupHeader().empty())
            WriteText(folder, "g", GetGroupHeader());
    }
    if (m_Position != 0)
        WriteNumber(folder, "p", m_Position);
    WriteNumber(folder, "c", (unsigned long)m_Lines.lines.size());
    const bool eventsWritten = WriteText(folder, "e", EventFileText()) && !m_Lines.lines.empty();
    if (!sessionWritten && !eventsWritten)
        return false;
    m_LinesChanged = false;
    m_HeadersChanged = false;
    return true;
}

bool EventContainer::Load(const core::string& name, char* buffer, size_t bufferSize)
{
    const ContainerId id = ParseContainerId(name.c_str());
    m_Id = ParseContainerNumber(name.c_str());
    m_Seconds = id.seconds;
    m_Counter = uint16_t(id.counter);
    m_Name = name;
    const core::string folder = GetFolder();

    const core::string eventPath = JoinPath(folder, "e");
    m_Lines.lines.clear();
    m_Lines.lineFlags.clear();
    bool eventsRead = false;
    FileAccessor eventFile;
    if (bufferSize != 0 && eventFile.OpenPath(eventPath.c_str(), kFileOpenRead))
    {
        const uint64_t size = eventFile.Size();
        uint64_t position = 0;
        core::string carried(kMemCloudService);
        while (position < size)
        {
            const uint64_t chunk = std::min<uint64_t>(bufferSize, size - position);
            uint64_t got = 0;
            if (!eventFile.ReadAt(position, chunk, buffer, got) || got == 0)
                break;
            position += got;
            const char* start = buffer;
            const char* end = buffer + got;
            while (const char* newline = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start))))
            {
                if (carried.empty())
                    ParseLine(m_Lines, start, size_t(newline - start));
                else
                {
                    carried.append(start, size_t(newline - start));
                    ParseLine(m_Lines, carried.data(), carried.size());
                    carried.clear();
                }
                start = newline + 1;
            }
            // A line cut by the chunk's end goes on in the next chunk; one the file ends in is dropped.
            carried.append(start, size_t(end - start));
        }
        eventsRead = size != 0 && position == size;
        eventFile.Close();
    }

    core::string text(kMemCloudService);
    const bool sessionRead = ReadWholeFile(JoinPath(folder, "s").c_str(), text);
    if (sessionRead)
        m_SessionHeader = text;
    if (ReadWholeFile(JoinPath(folder, "g").c_str(), text))
        m_GroupHeader = text;
    m_Position = 0;
    if (ReadWholeFile(JoinPath(folder, "p").c_str(), text))
    {
        size_t skip = 0;
        while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t' || text[skip] == '\n' || text[skip] == '\r'))
            ++skip;
        size_t used = 0;
        uint32_t position = 0;
        if (ParseDecimal32(text.data() + skip, text.size() - skip, used, position))
            m_Position = std::min<uint32_t>(position, uint32_t(m_Lines.lines.size()));
    }
    if (!sessionRead && !eventsRead)
        return false;
    m_LinesChanged = false;
    m_HeadersChanged = false;
    return true;
}

bool EventContainer::SavePosition() { return WriteNumber(GetFolder(), "p", m_Position); }

bool EventContainer::MarkDone(const core::string& baseFolder, const core::string& name)
{
    return WriteFileReplacing(JoinPath(JoinPath(baseFolder, name), "d"), "", 0);
}

bool EventContainer::IsMarkedDone(const core::string& baseFolder, const core::string& name)
{
    return IsFileCreated(JoinPath(JoinPath(baseFolder, name), "d"));
}

void SortContainerNames(ContainerNameList& list)
{
    if (!list.unsorted)
        return;
    std::sort(list.names.begin(), list.names.end(), [](const core::string& a, const core::string& b) {
        const uint64_t idA = ParseContainerNumber(a.c_str());
        const uint64_t idB = ParseContainerNumber(b.c_str());
        if (idA != idB)
            return idA < idB;
        const uint32_t hashA = ParseHeaderHash(a.c_str());
        const uint32_t hashB = ParseHeaderHash(b.c_str());
        if (hashA != hashB)
            return hashA < hashB;
        return a < b;
    });
    list.names.erase(std::unique(list.names.begin(), list.names.end()), list.names.end());
    list.unsorted = false;
}
} // namespace VexalEngine::Analytics

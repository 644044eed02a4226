#include "Host/Audio/Outputs.h"
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include "Runtime/Utilities/HostFileWrite.h"

namespace host::audio
{
namespace
{
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

bool WriteAll(int file, const void* data, size_t size, off_t offset)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = pwrite(file, p, size, offset);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t)n;
        offset += n;
    }
    return true;
}

char gAutomaticFile[4096];
std::atomic<LiveOutput*> gLiveOutput{nullptr};
double (*gClock)(void*) = nullptr;
void* gClockUser = nullptr;
bool gHeld = false;
double gHeldAt = 0, gHeldFor = 0; // the installed clock's reading at the hold; the time held before

double HeldAwareClock(void*) { return (gHeld ? gHeldAt : gClock(gClockUser)) - gHeldFor; }
} // namespace

void MakeWavHeader(uint8_t h[44], int rate, int channels, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 3); // IEEE float
    Put16(h + 22, (uint16_t)channels);
    Put32(h + 24, (uint32_t)rate);
    Put32(h + 28, (uint32_t)(rate * channels * 4));
    Put16(h + 32, (uint16_t)(channels * 4));
    Put16(h + 34, 32);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

WavFileWriter::~WavFileWriter() { Close(); }

bool WavFileWriter::Open(const char* path, int rate, int channels)
{
    Close();
    m_File = OpenHostFileForWriting(path, O_CREAT | O_TRUNC);
    if (m_File < 0)
        return false;
    m_Channels = channels;
    m_DataBytes = 0;
    m_Full = false;
    uint8_t header[44];
    MakeWavHeader(header, rate, channels, 0);
    if (!WriteAll(m_File, header, sizeof header, 0))
    {
        Close();
        return false;
    }
    return true;
}

bool WavFileWriter::Write(const float* samples, uint32_t frames)
{
    if (m_File < 0)
        return false;
    const size_t frameBytes = (size_t)m_Channels * sizeof(float);
    const uint64_t room = (m_DataLimit - m_DataBytes) / frameBytes;
    const bool fits = frames <= room;
    const size_t bytes = (size_t)(fits ? frames : room) * frameBytes;
    if (bytes > 0 && !WriteAll(m_File, samples, bytes, (off_t)(44 + m_DataBytes)))
        return false;
    m_DataBytes += bytes;
    m_Full = !fits;
    return WriteSizes() && fits;
}

bool WavFileWriter::WriteSizes()
{
    uint8_t riff[4], data[4];
    Put32(riff, (uint32_t)(36 + m_DataBytes));
    Put32(data, (uint32_t)m_DataBytes);
    return WriteAll(m_File, riff, 4, 4) && WriteAll(m_File, data, 4, 40);
}

void WavFileWriter::Close()
{
    if (m_File >= 0)
        ::close(m_File);
    m_File = -1;
}

void SetAutomaticOutputFile(const char* path)
{
    std::strncpy(gAutomaticFile, path ? path : "", sizeof gAutomaticFile - 1);
}

const char* GetAutomaticOutputFile() { return gAutomaticFile; }

void SetAutomaticLiveOutput(LiveOutput* output) { gLiveOutput = output; }

LiveOutput* GetAutomaticLiveOutput() { return gLiveOutput; }

void SetHostClock(double (*clock)(void*), void* userdata)
{
    gClock = clock;
    gClockUser = userdata;
    gHeld = false;
    gHeldAt = gHeldFor = 0;
}

void GetHostClock(double (**clock)(void*), void** userdata)
{
    *clock = gClock ? &HeldAwareClock : nullptr;
    *userdata = nullptr;
}

void HoldHostClock(bool held)
{
    if (!gClock || held == gHeld)
        return;
    const double now = gClock(gClockUser);
    if (held)
        gHeldAt = now;
    else
        gHeldFor += now - gHeldAt;
    gHeld = held;
}
} // namespace host::audio

#pragma once
// Where mixed blocks go: nowhere (no sound, manual stepping) or a float WAV file whose sizes
// are rewritten after every block, so a run killed at any point leaves a valid file.
#include <cstdint>

namespace host::audio
{
class WavFileWriter
{
public:
    // The RIFF and data sizes are 32-bit: the most data bytes the format holds.
    static constexpr uint64_t kFormatDataLimit = 0xFFFFFFFFull - 36;
    explicit WavFileWriter(uint64_t dataLimit = kFormatDataLimit) : m_DataLimit(dataLimit) {}
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates (or truncates) the file and writes a header for no frames yet.
    bool Open(const char* path, int rate, int channels);
    // Appends interleaved frames and rewrites the two sizes. Frames past the data limit are
    // dropped: the whole frames that fit are written, and false is returned with IsFull set.
    bool Write(const float* samples, uint32_t frames);
    void Close();
    bool IsOpen() const { return m_File >= 0; }
    bool IsFull() const { return m_Full; }

private:
    bool WriteSizes();
    int m_File = -1;
    int m_Channels = 0;
    uint64_t m_DataBytes = 0;
    uint64_t m_DataLimit;
    bool m_Full = false;
};

// The 44-byte header of a float WAV file of the given shape and data size.
void MakeWavHeader(uint8_t header[44], int rate, int channels, uint32_t dataBytes);

// A sound device the host installs beside the file: it hears every mixed block, in order, on the
// mixer thread, and must not call back into the kit.
class LiveOutput
{
public:
    virtual ~LiveOutput() = default;
    virtual void Write(const float* samples, uint32_t frames, int channels) = 0;
};

// Host settings the automatic output follows: the WAV file it writes (empty: no sound), and
// the clock System::update follows (none: the monotonic clock).
void SetAutomaticOutputFile(const char* path);
const char* GetAutomaticOutputFile();
// The live output the automatic output feeds as well (null: none), taken at the system's init.
void SetAutomaticLiveOutput(LiveOutput* output);
LiveOutput* GetAutomaticLiveOutput();
// Installing a clock ends any hold. The clock handed out is the installed one less the time it
// was held.
void SetHostClock(double (*clock)(void* userdata), void* userdata);
void GetHostClock(double (**clock)(void* userdata), void** userdata);
// While held, the installed clock stands still for the kit, and the time held is never mixed:
// an application away from the screen has its sound suspended and goes on from where it stopped,
// instead of pushing the whole time away through a real-time device. Main thread.
void HoldHostClock(bool held);
} // namespace host::audio

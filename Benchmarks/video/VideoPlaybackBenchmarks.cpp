// Four 640 x 360 clips played together by software playbacks for 600 player frames (30 a second,
// a 60-frame clip looping), their frames decoded on jobs into the frame pools and presented each
// frame, against decoding the same 2400 frames to planes in one loop, clip after clip and
// interleaved, and on four threads at once, and against every frame the playbacks decode (the
// full pools' too) in one loop. Process CPU time of all; the playback's dropped frames are
// reported as a counter.
#include <benchmark/benchmark.h>
#include <fstream>
#include <thread>
#include "Modules/Video/Public/Tests/WebmClipFixture.h"
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Modules/Video/Public/VideoClipPlayback.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/SuiteJobSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace webmclip;

namespace
{
constexpr int kWidth = 640, kHeight = 360, kClipFrames = 60, kPlayerFrames = 600, kClips = 4, kPace = 3;

struct PlaybackClip
{
    TemporaryFolder folder{"video-playback-bench"};
    std::string path;
    PlaybackClip()
    {
        const std::vector<EncodedFrame> frames = EncodeVp8(kWidth, kHeight, kClipFrames, 30, MovingPattern, VPX_DL_REALTIME);
        ClipOptions options;
        options.width = kWidth, options.height = kHeight, options.frames = kClipFrames, options.keyInterval = 30;
        path = StoreClipFile(folder.Path() / "clip.webm", frames, options);
    }
};

const PlaybackClip& TheClip()
{
    static const PlaybackClip clip;
    return clip;
}

void StartServices()
{
    // Three workers, as on a four-core device.
    SuiteJobSystem::Start(3);
    if (!GetBackgroundJobQueue())
        CreateBackgroundJobQueue();
    CreateFileSystem();
}

struct StepClock : VideoSourceClock
{
    double now = 0;
    double GetSourceTime() override { return now; }
};

void CountDropped(void* count, int64_t dropped) { *static_cast<int64_t*>(count) += dropped; }

void BM_FourPlaybacksTogether(benchmark::State& state)
{
    StartServices();
    const std::string& path = TheClip().path;
    int64_t dropped = 0, presented = 0;
    for (auto _ : state)
    {
        StepClock clock;
        VideoClipPlayback* playbacks[kClips];
        for (VideoClipPlayback*& p : playbacks)
        {
            p = static_cast<VideoClipPlayback*>(GetVideoPlaybackMgr().CreateForClip(path.c_str(), path.c_str(), 0, 0, 4, true, false, nullptr, nullptr,
                                                                                    nullptr, nullptr, false));
            p->SetSourceClock(&clock);
            p->SetLoop(true);
            p->SetFrameDroppedCallback(&CountDropped, &dropped);
            p->WaitForOpen();
        }
        // Preroll as a player does until prepared, then play.
        for (int i = 0; i < 3; ++i)
        {
            for (VideoClipPlayback* p : playbacks)
                p->Update();
            GetVideoPlaybackMgr().Update();
            for (VideoClipPlayback* p : playbacks)
                p->SyncJobs();
        }
        for (VideoClipPlayback* p : playbacks)
            p->Play();
        JobFence paced[kClips][kPace];
        for (int frame = 0; frame < kPlayerFrames; ++frame)
        {
            // Half a frame after each frame's time: the clip's millisecond stamps put every third
            // frame a hair after its exact time.
            clock.now = (frame + 0.5) / 30.0;
            for (VideoClipPlayback* p : playbacks)
            {
                p->Update();
                int64_t index = -1;
                presented += p->UpdateTexture(nullptr, &index);
            }
            GetVideoPlaybackMgr().Update();
            // The display's pace: it waits only for the decodes scheduled two frames ago, which
            // fill the pool up to the frame it shows next; the later ones run on meanwhile.
            for (int clip = 0; clip < kClips; ++clip)
            {
                paced[clip][frame % kPace] = playbacks[clip]->GetLastJobFence();
                JobFence older = paced[clip][(frame + 1) % kPace];
                SyncJobFence(older);
            }
        }
        for (VideoClipPlayback* p : playbacks)
            p->SyncJobs();
        DestroyVideoPlaybackMgr();
    }
    state.counters["dropped"] = benchmark::Counter(double(dropped), benchmark::Counter::kAvgIterations);
    state.counters["presented"] = benchmark::Counter(double(presented), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FourPlaybacksTogether)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// Decodes the next frame of a clip, from its start again after its last.
void DecodeNext(VP8VideoMedia& media, Image& y, Image& u, Image& v)
{
    VideoFrameInfo info;
    if (!media.DecodeNextFrameToPlanes(&y, &u, &v, &info))
    {
        media.Rewind();
        media.DecodeNextFrameToPlanes(&y, &u, &v, &info);
    }
}

// The baselines: the playbacks' 2400 frames decoded to planes on one thread, either a clip's
// 600 frames after another's, or in the order the playbacks decode them, frame k of every clip
// before frame k + 1. The second is the same decode work in the same order; its four decoders
// take turns in one core's caches as the playbacks' do across the workers, which costs the
// decoder itself up to a fifth more than running each clip through alone.
void DecodeInOneLoop(benchmark::State& state, bool interleaved, int framesPerClip = kPlayerFrames)
{
    StartServices();
    const std::string& path = TheClip().path;
    Image y(kWidth, kHeight, kTexFormatAlpha8), u(kWidth / 2, kHeight / 2, kTexFormatAlpha8), v(kWidth / 2, kHeight / 2, kTexFormatAlpha8);
    for (auto _ : state)
    {
        VP8VideoMedia media[kClips];
        if (interleaved)
        {
            for (VP8VideoMedia& m : media)
                m.Open(path.c_str(), 'r', nullptr);
            for (int frame = 0; frame < framesPerClip; ++frame)
                for (VP8VideoMedia& m : media)
                    DecodeNext(m, y, u, v);
            for (VP8VideoMedia& m : media)
                m.Close();
        }
        else
            for (VP8VideoMedia& m : media)
            {
                m.Open(path.c_str(), 'r', nullptr);
                for (int frame = 0; frame < framesPerClip; ++frame)
                    DecodeNext(m, y, u, v);
                m.Close();
            }
        benchmark::DoNotOptimize(y.GetImageData());
    }
}

void BM_TheSameFramesInOneLoop(benchmark::State& state) { DecodeInOneLoop(state, false); }
BENCHMARK(BM_TheSameFramesInOneLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

void BM_TheSameFramesInterleavedInOneLoop(benchmark::State& state) { DecodeInOneLoop(state, true); }
BENCHMARK(BM_TheSameFramesInterleavedInOneLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// The playbacks decode more than they show: each pool is full when the 600 frames are over, its
// frames decoded but never shown. This loop decodes those too, clip after clip.
void BM_EveryDecodedFrameInOneLoop(benchmark::State& state) { DecodeInOneLoop(state, false, kPlayerFrames + VideoPlaybackMgr::kMaxBufferedFrames); }
BENCHMARK(BM_EveryDecodedFrameInOneLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// The same decodes on four threads at once, a clip each, without jobs or a pool: what running
// four decoders together costs the machine itself.
void BM_TheSameFramesOnFourThreads(benchmark::State& state)
{
    StartServices();
    const std::string& path = TheClip().path;
    for (auto _ : state)
    {
        std::thread threads[kClips];
        for (std::thread& thread : threads)
            thread = std::thread([&path] {
                Image y(kWidth, kHeight, kTexFormatAlpha8), u(kWidth / 2, kHeight / 2, kTexFormatAlpha8), v(kWidth / 2, kHeight / 2, kTexFormatAlpha8);
                VP8VideoMedia media;
                media.Open(path.c_str(), 'r', nullptr);
                for (int frame = 0; frame < kPlayerFrames; ++frame)
                    DecodeNext(media, y, u, v);
                media.Close();
                benchmark::DoNotOptimize(y.GetImageData());
            });
        for (std::thread& thread : threads)
            thread.join();
    }
}
BENCHMARK(BM_TheSameFramesOnFourThreads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
} // namespace

#pragma once
// Assets: a URL asset over a file or over a custom scheme its resource-loader delegate serves,
// asynchronous key loading, its tracks, and the mutable composition that wraps a whole asset
// and scales its time.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "Host/Media/CoreMedia.h"
#include "Host/Media/Dispatch.h"
#include "Host/Media/Foundation.h"
#include "Host/Media/MediaContent.h"

namespace host::media
{
class AVAsset;
class AVURLAsset;
class AVAssetResourceLoader;

enum AVKeyValueStatus : int
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4,
};

class AVAssetTrack
{
public:
    AVAssetTrack(const ContentTrack& track, CMTimeRange timeRange) : m_Track(track), m_TimeRange(timeRange) {}
    int32_t trackID() const { return m_Track.trackID; }
    uint32_t mediaType() const { return m_Track.mediaType; }
    CMVideoDimensions naturalSize() const { return {int32_t(m_Track.naturalWidth), int32_t(m_Track.naturalHeight)}; }
    int32_t naturalTimeScale() const { return m_Track.naturalTimeScale; }
    float nominalFrameRate() const { return m_Track.nominalFrameRate; }
    float estimatedDataRate() const { return m_Track.estimatedDataRate; }
    CMTimeRange timeRange() const { return m_TimeRange; }
    // One description per track here.
    std::vector<CMFormatDescription> formatDescriptions() const { return {m_Track.format}; }
    // Empty when the track names none.
    const std::string& languageCode() const { return m_Track.languageCode; }

private:
    friend class AVMutableComposition;
    ContentTrack m_Track;
    CMTimeRange m_TimeRange;
};
typedef std::shared_ptr<AVAssetTrack> AVAssetTrackRef;

// An asset whose content an item can play: the content, and how item time maps to it.
class AVAsset : public std::enable_shared_from_this<AVAsset>
{
public:
    virtual ~AVAsset() = default;
    virtual AVKeyValueStatus statusOfValueForKey(const std::string& key, NSErrorRef* error) const = 0;
    virtual void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion) = 0;
    virtual std::vector<AVAssetTrackRef> tracks() const = 0;
    std::vector<AVAssetTrackRef> tracksWithMediaType(uint32_t mediaType) const;
    virtual CMTime duration() const = 0;
    virtual bool isPlayable() const = 0;

    // What an item plays: the source asset and the factor from this asset's time to its time
    // (1 for a URL asset).
    virtual std::shared_ptr<AVURLAsset> GetSourceAsset() = 0;
    virtual double GetTimeToSourceFactor() const = 0;
};
typedef std::shared_ptr<AVAsset> AVAssetRef;

class AVAssetResourceLoadingContentInformationRequest
{
public:
    std::string contentType;
    int64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

class AVAssetResourceLoadingDataRequest
{
public:
    int64_t requestedOffset() const { return m_Offset; }
    int64_t requestedLength() const { return m_Length; }
    int64_t currentOffset() const;
    // Appends the data to what the request has been given; the request holds the object, not
    // a copy of its bytes, until the kit has read them.
    void respondWithData(const NSDataRef& data);
    // The same with a copy of the bytes.
    void respondWithData(const void* data, size_t size);

private:
    friend class ResourceLoaderSource;
    friend class AVAssetResourceLoadingRequest;
    struct Piece
    {
        NSDataRef data;
        size_t used; // bytes past the requested length are not the request's
    };
    int64_t m_Offset = 0, m_Length = 0;
    mutable std::mutex* m_Lock = nullptr;
    std::vector<Piece> m_Pieces;
    size_t m_Received = 0;
};

class AVAssetResourceLoadingRequest
{
public:
    // What the kit asks a delegate: a byte range, with the content information when asked.
    static std::shared_ptr<AVAssetResourceLoadingRequest> Make(const NSURL& url, int64_t offset, int64_t length, bool withInfo);

    const NSURL& request() const { return m_URL; }
    // Null when the request asks for no content information.
    AVAssetResourceLoadingContentInformationRequest* contentInformationRequest() { return m_HasInfo ? &m_Info : nullptr; }
    AVAssetResourceLoadingDataRequest* dataRequest() { return &m_Data; }
    void finishLoading();
    void finishLoadingWithError(NSErrorRef error);
    bool isFinished() const;
    bool isCancelled() const;

private:
    friend class ResourceLoaderSource;
    NSURL m_URL;
    bool m_HasInfo = false;
    AVAssetResourceLoadingContentInformationRequest m_Info;
    AVAssetResourceLoadingDataRequest m_Data;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Finished = false, m_Cancelled = false;
    NSErrorRef m_Error;
};
typedef std::shared_ptr<AVAssetResourceLoadingRequest> AVAssetResourceLoadingRequestRef;

class AVAssetResourceLoaderDelegate
{
public:
    virtual ~AVAssetResourceLoaderDelegate() = default;
    // resourceLoader:shouldWaitForLoadingOfRequestedResource:
    virtual bool shouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader, AVAssetResourceLoadingRequest* request) = 0;
    // resourceLoader:didCancelLoadingRequest:
    virtual void didCancelLoadingRequest(AVAssetResourceLoader*, AVAssetResourceLoadingRequest*) {}
};

// The delegate is asked on its queue; the asset waits for each request to finish, fail or be
// cancelled (cancelLoading, or the asset's end).
class AVAssetResourceLoader
{
public:
    void setDelegate(AVAssetResourceLoaderDelegate* delegate, dispatch_queue_t queue);
    AVAssetResourceLoaderDelegate* delegate() const;
    dispatch_queue_t delegateQueue() const;

private:
    friend class ResourceLoaderSource;
    mutable std::mutex m_Lock;
    AVAssetResourceLoaderDelegate* m_Delegate = nullptr;
    dispatch_queue_t m_Queue = nullptr;
};

struct AVURLAssetOptions
{
    bool preferPreciseDurationAndTiming = false; // AVURLAssetPreferPreciseDurationAndTimingKey
};

// A file URL is read from the file, an http or https one fetched whole over the URL
// connection; any other scheme is asked of the resource loader's delegate (none set: the keys
// fail).
class AVURLAsset final : public AVAsset
{
public:
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL& url, const AVURLAssetOptions& options = {});
    ~AVURLAsset() override;
    const NSURL& URL() const { return m_URL; }
    AVAssetResourceLoader* resourceLoader() { return &m_ResourceLoader; }

    AVKeyValueStatus statusOfValueForKey(const std::string& key, NSErrorRef* error) const override;
    // Keys load on the kit's loading queue; the completion runs there.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion) override;
    // Cancels the loading and the resource requests in flight.
    void cancelLoading();
    std::vector<AVAssetTrackRef> tracks() const override;
    CMTime duration() const override;
    bool isPlayable() const override;
    std::shared_ptr<AVURLAsset> GetSourceAsset() override;
    double GetTimeToSourceFactor() const override { return 1; }

    // The content once loaded, used under its lock (items read frames and samples through it).
    MediaContent* LockContent();
    void UnlockContent();
    // Waits for loads in flight (tests, teardown).
    static void DrainLoading();

private:
    explicit AVURLAsset(const NSURL& url) : m_URL(url) {}
    void LoadContent();

    NSURL m_URL;
    AVAssetResourceLoader m_ResourceLoader;
    mutable std::mutex m_Lock;
    std::map<std::string, AVKeyValueStatus> m_Status;
    bool m_Attempted = false, m_Cancelled = false;
    NSErrorRef m_Error;
    std::shared_ptr<ByteSource> m_Source;
    std::vector<AVAssetTrackRef> m_Tracks;
    CMTime m_Duration = kCMTimeInvalid;
    std::mutex m_ContentLock;
    std::unique_ptr<MediaContent> m_Content;
};
typedef std::shared_ptr<AVURLAsset> AVURLAssetRef;

// Holds one whole asset inserted at zero; scaling the whole range changes how fast its time runs.
class AVMutableComposition final : public AVAsset
{
public:
    static std::shared_ptr<AVMutableComposition> composition();
    // Only the asset's whole range at time zero, into an empty composition; false with an error
    // otherwise, or when the asset's tracks are not loaded.
    bool insertTimeRange(CMTimeRange range, const AVAssetRef& asset, CMTime atTime, NSErrorRef* error);
    // Only the composition's whole range can be scaled here; other ranges are ignored.
    void scaleTimeRange(CMTimeRange range, CMTime duration);

    AVKeyValueStatus statusOfValueForKey(const std::string& key, NSErrorRef* error) const override;
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion) override;
    std::vector<AVAssetTrackRef> tracks() const override;
    CMTime duration() const override;
    bool isPlayable() const override;
    std::shared_ptr<AVURLAsset> GetSourceAsset() override;
    double GetTimeToSourceFactor() const override;

private:
    void RebuildTracks();
    mutable std::mutex m_Lock;
    std::shared_ptr<AVURLAsset> m_Source;
    CMTime m_SourceDuration = kCMTimeZero;
    CMTime m_Duration = kCMTimeZero;
    std::vector<AVAssetTrackRef> m_Tracks;
};
typedef std::shared_ptr<AVMutableComposition> AVMutableCompositionRef;
} // namespace host::media

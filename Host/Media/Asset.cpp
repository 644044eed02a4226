#include "Host/Media/Asset.h"
#include <algorithm>
#include <cstring>
#include "Host/Media/Faults.h"
#include "Host/Media/HttpByteSource.h"

namespace host::media
{
namespace
{
DispatchQueue& LoadingQueue()
{
    static DispatchQueue queue("MediaLoading");
    return queue;
}

// The first request also asks for the content information; its bytes are the raw form's
// header, which every form's reader asks for first.
constexpr size_t kFirstRequestLength = kRawMovieHeaderSize;
} // namespace

std::vector<AVAssetTrackRef> AVAsset::tracksWithMediaType(uint32_t mediaType) const
{
    std::vector<AVAssetTrackRef> out;
    for (const AVAssetTrackRef& track : tracks())
        if (track->mediaType() == mediaType)
            out.push_back(track);
    return out;
}

// ---- resource loading ----

int64_t AVAssetResourceLoadingDataRequest::currentOffset() const
{
    std::lock_guard<std::mutex> lock(*m_Lock);
    return m_Offset + int64_t(m_Received);
}

void AVAssetResourceLoadingDataRequest::respondWithData(const NSDataRef& data)
{
    if (!data)
        return;
    std::lock_guard<std::mutex> lock(*m_Lock);
    const size_t room = size_t(m_Length) - std::min(size_t(m_Length), m_Received);
    const size_t used = std::min(data->length(), room);
    m_Pieces.push_back({data, used});
    m_Received += used;
}

void AVAssetResourceLoadingDataRequest::respondWithData(const void* data, size_t size) { respondWithData(NSData::dataWithBytes(data, size)); }

std::shared_ptr<AVAssetResourceLoadingRequest> AVAssetResourceLoadingRequest::Make(const NSURL& url, int64_t offset, int64_t length, bool withInfo)
{
    auto request = std::make_shared<AVAssetResourceLoadingRequest>();
    request->m_URL = url;
    request->m_HasInfo = withInfo;
    request->m_Data.m_Offset = offset;
    request->m_Data.m_Length = length;
    request->m_Data.m_Lock = &request->m_Lock;
    return request;
}

void AVAssetResourceLoadingRequest::finishLoading()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Finished = true;
    m_Changed.notify_all();
}

void AVAssetResourceLoadingRequest::finishLoadingWithError(NSErrorRef error)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Finished = true;
    m_Error = error ? error : MakeError(AVErrorUnknown, "The resource could not be loaded.");
    m_Changed.notify_all();
}

bool AVAssetResourceLoadingRequest::isFinished() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Finished;
}

bool AVAssetResourceLoadingRequest::isCancelled() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Cancelled;
}

void AVAssetResourceLoader::setDelegate(AVAssetResourceLoaderDelegate* delegate, dispatch_queue_t queue)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Delegate = delegate;
    m_Queue = queue;
}

AVAssetResourceLoaderDelegate* AVAssetResourceLoader::delegate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Delegate;
}

dispatch_queue_t AVAssetResourceLoader::delegateQueue() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Queue;
}

// The bytes of a custom-scheme asset, each read a loading request to the delegate.
class ResourceLoaderSource final : public ByteSource
{
public:
    ResourceLoaderSource(AVAssetResourceLoader& loader, const NSURL& url) : m_Loader(loader), m_URL(url) {}

    bool GetLength(uint64_t& length) override
    {
        if (!m_HaveInfo && !Fetch(0, kFirstRequestLength, true, m_First))
            return false;
        length = m_Length;
        return true;
    }

    bool Read(uint64_t offset, size_t length, uint8_t* out) override
    {
        if (offset + length <= m_First.size())
        {
            std::memcpy(out, m_First.data() + offset, length);
            return true;
        }
        if (m_HaveInfo && offset + length > m_Length)
            return false;
        std::vector<uint8_t> bytes;
        if (!Fetch(offset, length, false, bytes) || bytes.size() != length)
            return false;
        std::memcpy(out, bytes.data(), length);
        return true;
    }

    void Cancel() override
    {
        std::vector<AVAssetResourceLoadingRequestRef> pending;
        {
            std::lock_guard<std::mutex> lock(m_PendingLock);
            m_Cancelled = true;
            pending.swap(m_Pending);
        }
        AVAssetResourceLoaderDelegate* delegate = m_Loader.delegate();
        dispatch_queue_t queue = m_Loader.delegateQueue();
        for (const AVAssetResourceLoadingRequestRef& request : pending)
        {
            {
                std::lock_guard<std::mutex> lock(request->m_Lock);
                request->m_Cancelled = true;
                request->m_Changed.notify_all();
            }
            if (delegate != nullptr && queue != nullptr)
                dispatch_async(queue, [this, delegate, request] { delegate->didCancelLoadingRequest(&m_Loader, request.get()); });
        }
        // The delegate's queue is serial: once this block ran, no block queued for this source
        // is left, so the asset may go.
        if (queue != nullptr && !queue->IsMain())
            dispatch_sync(queue, [] {});
    }

private:
    // Asks until the range is served; a request finished short is asked again for the rest.
    bool Fetch(uint64_t offset, size_t length, bool withInfo, std::vector<uint8_t>& out)
    {
        out.clear();
        while (out.size() < length)
        {
            auto request = AVAssetResourceLoadingRequest::Make(m_URL, int64_t(offset + out.size()), int64_t(length - out.size()), withInfo);
            AVAssetResourceLoaderDelegate* delegate = m_Loader.delegate();
            dispatch_queue_t queue = m_Loader.delegateQueue();
            if (delegate == nullptr || queue == nullptr)
                return false;
            {
                std::lock_guard<std::mutex> lock(m_PendingLock);
                if (m_Cancelled)
                    return false;
                m_Pending.push_back(request);
            }
            dispatch_async(queue, [this, delegate, request] {
                if (request->isCancelled())
                    return;
                if (!delegate->shouldWaitForLoadingOfRequestedResource(&m_Loader, request.get()))
                    request->finishLoadingWithError(MakeError(AVErrorContentIsUnavailable, "The resource loader declined the request."));
            });
            std::unique_lock<std::mutex> lock(request->m_Lock);
            request->m_Changed.wait(lock, [&] { return request->m_Finished || request->m_Cancelled; });
            const bool ok = !request->m_Cancelled && !request->m_Error;
            std::vector<AVAssetResourceLoadingDataRequest::Piece> pieces;
            pieces.swap(request->m_Data.m_Pieces);
            lock.unlock();
            // Read once, the delegate's data objects go on this thread.
            std::vector<uint8_t> data;
            for (const auto& piece : pieces)
            {
                const auto* bytes = static_cast<const uint8_t*>(piece.data->bytes());
                data.insert(data.end(), bytes, bytes + piece.used);
            }
            pieces.clear();
            {
                std::lock_guard<std::mutex> guard(m_PendingLock);
                m_Pending.erase(std::remove(m_Pending.begin(), m_Pending.end(), request), m_Pending.end());
            }
            if (!ok)
                return false;
            if (withInfo)
            {
                m_HaveInfo = true;
                m_Length = uint64_t(std::max<int64_t>(request->m_Info.contentLength, 0));
                out = data;
                // The content may be shorter than the first request.
                if (out.size() >= std::min<uint64_t>(length, m_Length))
                    return true;
                withInfo = false;
                length = size_t(std::min<uint64_t>(length, m_Length));
                continue;
            }
            // A request finished without a byte would be asked again for ever.
            if (data.empty())
                return false;
            out.insert(out.end(), data.begin(), data.end());
        }
        return true;
    }

    AVAssetResourceLoader& m_Loader;
    NSURL m_URL;
    bool m_HaveInfo = false;
    uint64_t m_Length = 0;
    std::vector<uint8_t> m_First;
    std::mutex m_PendingLock;
    std::vector<AVAssetResourceLoadingRequestRef> m_Pending;
    bool m_Cancelled = false;
};

// ---- URL assets ----

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url, const AVURLAssetOptions&)
{
    if (TakeFault("AVURLAsset::URLAssetWithURL"))
        return nullptr;
    return std::shared_ptr<AVURLAsset>(new AVURLAsset(url));
}

AVURLAsset::~AVURLAsset()
{
    cancelLoading();
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const std::string& key, NSErrorRef* error) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Status.find(key);
    const AVKeyValueStatus status = it != m_Status.end() ? it->second : AVKeyValueStatusUnknown;
    if (error != nullptr)
        *error = status == AVKeyValueStatusFailed ? m_Error : nullptr;
    return status;
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const std::string& key : keys)
            if (m_Status[key] == AVKeyValueStatusUnknown)
                m_Status[key] = AVKeyValueStatusLoading;
    }
    std::shared_ptr<AVURLAsset> self = std::static_pointer_cast<AVURLAsset>(shared_from_this());
    LoadingQueue().Async([self, keys, completion] {
        self->LoadContent();
        {
            std::lock_guard<std::mutex> lock(self->m_Lock);
            const bool loaded = self->m_Content != nullptr;
            for (const std::string& key : keys)
            {
                const bool known = key == "tracks" || key == "playable" || key == "duration";
                if (self->m_Cancelled)
                    self->m_Status[key] = AVKeyValueStatusCancelled;
                else
                    self->m_Status[key] = loaded && known ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed;
                if (loaded && !known && !self->m_Error)
                    self->m_Error = MakeError(AVErrorUnknown, "The key \"" + key + "\" is not a key of this asset.");
            }
        }
        if (completion)
            completion();
    });
}

void AVURLAsset::LoadContent()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Attempted || m_Cancelled)
            return;
        m_Attempted = true;
    }
    std::shared_ptr<ByteSource> source;
    std::string error;
    if (m_URL.isFileURL())
    {
        source = FileByteSource::Open(m_URL.path());
        if (!source)
            error = "The file could not be opened.";
    }
    else if (m_URL.scheme() == "http" || m_URL.scheme() == "https")
    {
        auto http = std::make_shared<HttpByteSource>(m_URL.absoluteString());
        {
            // Set before the wait, so that cancelling the loading ends it.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Source = http;
            if (m_Cancelled)
                http->Cancel();
        }
        if (http->Load(error))
            source = http;
    }
    else
        source = std::make_shared<ResourceLoaderSource>(m_ResourceLoader, m_URL);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Source = source;
    }
    std::unique_ptr<MediaContent> content;
    if (source)
        content = OpenMediaContent(source, error);
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!content)
    {
        m_Error = MakeError(AVErrorFileFormatNotRecognized, error.empty() ? "The content could not be read." : error);
        return;
    }
    m_Duration = content->GetDuration();
    for (const ContentTrack& track : content->GetTracks())
        m_Tracks.push_back(std::make_shared<AVAssetTrack>(track, track.timeRange));
    std::lock_guard<std::mutex> contentLock(m_ContentLock);
    m_Content = std::move(content);
}

void AVURLAsset::cancelLoading()
{
    std::shared_ptr<ByteSource> source;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Cancelled = true;
        source = m_Source;
    }
    if (source)
        source->Cancel();
}

std::vector<AVAssetTrackRef> AVURLAsset::tracks() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tracks;
}

CMTime AVURLAsset::duration() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Duration;
}

bool AVURLAsset::isPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Content != nullptr && !m_Tracks.empty();
}

std::shared_ptr<AVURLAsset> AVURLAsset::GetSourceAsset()
{
    return std::static_pointer_cast<AVURLAsset>(shared_from_this());
}

MediaContent* AVURLAsset::LockContent()
{
    m_ContentLock.lock();
    if (m_Content == nullptr)
    {
        m_ContentLock.unlock();
        return nullptr;
    }
    return m_Content.get();
}

void AVURLAsset::UnlockContent()
{
    m_ContentLock.unlock();
}

void AVURLAsset::DrainLoading()
{
    LoadingQueue().Drain();
}

// ---- compositions ----

std::shared_ptr<AVMutableComposition> AVMutableComposition::composition()
{
    return std::make_shared<AVMutableComposition>();
}

bool AVMutableComposition::insertTimeRange(CMTimeRange range, const AVAssetRef& asset, CMTime atTime, NSErrorRef* error)
{
    auto fail = [&](const char* text) {
        if (error != nullptr)
            *error = MakeError(AVErrorUnknown, text);
        return false;
    };
    if (!asset || asset->statusOfValueForKey("tracks", nullptr) != AVKeyValueStatusLoaded)
        return fail("The asset's tracks are not loaded.");
    std::shared_ptr<AVURLAsset> source = asset->GetSourceAsset();
    const CMTime assetDuration = asset->duration();
    if (CMTimeCompare(atTime, kCMTimeZero) != 0 || CMTimeCompare(range.start, kCMTimeZero) != 0 || CMTimeCompare(range.duration, assetDuration) != 0 || asset->GetTimeToSourceFactor() != 1)
        return fail("Only a whole asset inserted at zero is supported.");
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Source)
        return fail("The composition holds an asset already.");
    m_Source = source;
    m_SourceDuration = assetDuration;
    m_Duration = assetDuration;
    for (const AVAssetTrackRef& track : source->tracks())
        m_Tracks.push_back(std::make_shared<AVAssetTrack>(track->m_Track, track->timeRange()));
    return true;
}

void AVMutableComposition::scaleTimeRange(CMTimeRange range, CMTime duration)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Source || CMTimeCompare(range.start, kCMTimeZero) != 0 || CMTimeCompare(range.duration, m_Duration) != 0 || !CMTimeIsNumeric(duration) || CMTimeGetSeconds(duration) <= 0)
        return;
    m_Duration = duration;
    RebuildTracks();
}

void AVMutableComposition::RebuildTracks()
{
    const double source = CMTimeGetSeconds(m_SourceDuration);
    const double factor = source > 0 ? CMTimeGetSeconds(m_Duration) / source : 1;
    for (const AVAssetTrackRef& track : m_Tracks)
    {
        const CMTimeRange original = track->m_Track.timeRange;
        track->m_TimeRange = CMTimeRangeMake(CMTimeMultiplyByFloat64(original.start, factor), CMTimeMultiplyByFloat64(original.duration, factor));
    }
}

AVKeyValueStatus AVMutableComposition::statusOfValueForKey(const std::string& key, NSErrorRef* error) const
{
    if (error != nullptr)
        *error = nullptr;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (key == "tracks" || key == "playable" || key == "duration")
        return AVKeyValueStatusLoaded;
    return AVKeyValueStatusFailed;
}

void AVMutableComposition::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    // Its values are there from the insertion on.
    if (completion)
        LoadingQueue().Async(std::move(completion));
}

std::vector<AVAssetTrackRef> AVMutableComposition::tracks() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tracks;
}

CMTime AVMutableComposition::duration() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Duration;
}

bool AVMutableComposition::isPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Source && m_Source->isPlayable();
}

std::shared_ptr<AVURLAsset> AVMutableComposition::GetSourceAsset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Source;
}

double AVMutableComposition::GetTimeToSourceFactor() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const double source = CMTimeGetSeconds(m_SourceDuration), own = CMTimeGetSeconds(m_Duration);
    return m_Source && source > 0 && own > 0 ? source / own : 1;
}
} // namespace host::media

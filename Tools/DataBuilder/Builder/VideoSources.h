#pragma once
// Video clips in the sources: a WebM file of the sources folder ("videoFile"), or a clip of solid
// colours made here ("colours": VP8 frames encoded with libvpx, with a "tone" a Vorbis sine track
// encoded with libvorbisenc, laid by the WebM writer; with "form": "mp4" the media kit's raw
// movie of the exact colours and float tone, which the player plays natively), stored
// in the side file of the serialized file holding the clip, which the clip's external resource
// then points into. Size, frame rate, frame count and audio tracks come from the video itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <rapidjson/document.h>

class VideoClip;

// True when the fields name a video ("videoFile") or describe one ("colours").
bool IsVideoSourceForm(const rapidjson::Value& fields);
// The YCbCr samples (studio range) the generated clip stores for an RGB colour of 0..255.
void VideoColourToYCbCr(const int rgb[3], int ycbcr[3]);
// Appends the clip's WebM to `sideFile` (named `sideName` in the Data folder) and fills the
// clip. False with `problem` ("<member>: <what is wrong>") when the source cannot be used.
bool FillVideoClipFromSource(VideoClip& clip, const rapidjson::Value& fields, const std::filesystem::path& sourceFolder, const std::string& sideName,
                             std::vector<uint8_t>& sideFile, std::string& problem);

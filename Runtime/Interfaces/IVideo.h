#pragma once
// What the engine asks of video, reached through GetIVideo(): the video manager installs itself
// when the video player class starts up.
class IVideo
{
public:
    virtual IVideo* GetManager() = 0;
    virtual ~IVideo() {}
    // The players' pass that draws frames into render textures of another size.
    virtual void RenderTargetTextures() = 0;
};

#pragma once
// Grab passes: the current target copied into a temporary render texture that the following
// passes read as a texture property ("_GrabTexture" unless the pass names one). One shared
// texture for unnamed grabs, copied at each; named grabs copy once per camera rendering. The
// camera comes from the render-texture cameras service; without a current camera a grab
// does nothing.

class ShaderLabPass;
struct ShaderStateContext;

// Grabs for `pass` now and publishes the texture in the context's sheet.
void GrabNow(const ShaderLabPass& pass, ShaderStateContext& context);
// At the end of a camera's rendering: every grab texture back to the temporary pool.
void ReleaseGrabPassTextures();

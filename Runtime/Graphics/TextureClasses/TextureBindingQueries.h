#pragma once
// The texture classes' answers to what shader property sheets ask of a bound texture, in the
// sheets' texture-query slot from start-up on.
class ITextureQueries;
ITextureQueries& GetTextureBindingQueries();

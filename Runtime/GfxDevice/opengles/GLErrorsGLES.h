#pragma once
// Reports of pending GL errors with readable texts, for plug-in events and debugging.
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

const char* GetGLErrorTextGLES(GLenum error);
// An assertion-type log entry "tag: text" (just the text without a tag) at the given place.
void ReportGLError(const char* tag, const char* errorText, const char* file, int line);
// Drains and reports the pending errors, at most eleven of them; true when none was pending.
bool CheckGLErrorsForPlugin(const FunctionTableGLES& gl, const char* tag, const char* file, int line);

#pragma once
// The render module's state in the module registry: loaded between the registry's start-up and
// clean-up runs.
bool IsRenderModuleLoaded();

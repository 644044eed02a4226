#pragma once
// vxdata's core: reads the JSON sources of GameData/ and writes the Data folder the
// player reads (boot.config, global managers, levels and their shared assets, the
// built-in resources, optionally packed into one archive), or only checks the sources.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Utilities/Slot.h"
#include "Tools/DataBuilder/Writers/ArchiveWriter.h"

class Object;
class JSONRead;

struct DataBuildOptions
{
    std::string sourceFolder; // holds project.json
    std::string outputFolder; // replaced whole on success, untouched on failure
    bool checkOnly = false;
    // Everything but boot.config goes into one "data.vexal3d" archive.
    bool archive = false;
    ArchiveBlockCompression archiveCompression = ArchiveBlockCompression::kLz4;
    // Progress lines; null for none.
    std::FILE* progress = nullptr;
    // Scene sources built in place of the project's "scenes" list, when not empty: one sample
    // scene played on its own.
    std::vector<std::string> scenes;
};

// True on success; otherwise `error` reads "<source file>: <JSON path>: <problem>". Starts the
// classes for the build first (InitializeClassesForBuild), so every caller's clips carry the
// same bindings.
bool BuildGameData(const DataBuildOptions& options, std::string& error);

// Script components fill their fields through the scripting layer, which installs
// this. Without it a script component in the sources is an error.
typedef bool ScriptComponentFiller(Object& component, JSONRead& fields, std::string& problem);
extern Slot<ScriptComponentFiller> gScriptComponentFiller;

// Makes the engine's object model ready for the builder (idempotent).
void InitializeDataBuilder();
// The animation module and its binding registry, started once as the player starts them. Run
// before the classes initialise: they register their custom animation bindings then, and a clip
// compiled afterwards carries the bindings the player makes for it.
void StartAnimationBindings();
// The classes initialised as at player start-up (no graphics device), after the animation
// bindings; once per process. A caller that must start something before the classes (the
// scripting runtime) calls it before the build.
void InitializeClassesForBuild();

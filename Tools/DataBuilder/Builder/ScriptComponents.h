// How vxdata fills a script component: its behaviour fields and the script asset it runs.
#pragma once
#include <string>
#include <vector>
#include "Tools/DataBuilder/Builder/DataBuilder.h"

// Makes the build's script manager the engine's and lets every script asset filled so far find
// its class, as the player does at start-up; the first call loads the assemblies.
void PrepareScriptClasses();

// Reads the component's fields and requires "m_Script" to name a MonoScript of the build whose
// class exists in the linked script assemblies (the scripting runtime must be running); the
// script's serialized fields are read into the live instance and written with it.
bool FillScriptComponentFields(Object& component, JSONRead& fields, std::string& problem);

// The script classes of a linked image: components and scriptable objects that are neither
// abstract nor generic, sorted by name. False when no image of that name is linked.
struct ScriptClassName
{
    std::string nameSpace;
    std::string name;
};
bool ListScriptClasses(const std::string& image, std::vector<ScriptClassName>& classes);

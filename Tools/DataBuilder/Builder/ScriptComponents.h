// How vxdata fills a script component: its behaviour fields and the script asset it runs.
#pragma once
#include <string>
#include "Tools/DataBuilder/Builder/DataBuilder.h"

// Reads the component's fields and requires "m_Script" to name a MonoScript of the build whose
// class exists in the linked script assemblies (the scripting runtime must be running); the
// script's serialized fields are read into the live instance and written with it.
bool FillScriptComponentFields(Object& component, JSONRead& fields, std::string& problem);

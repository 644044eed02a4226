#pragma once
// Identification strings of this engine build, for logs, start-up messages and analytics.

const char* GetEngineBranch();
const char* GetFullEngineVersionString();
const char* GetEngineVersionAndRevision();

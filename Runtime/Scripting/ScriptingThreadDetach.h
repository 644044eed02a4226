#pragma once
// Undoes ScriptingThreadAttach for a thread that runs managed code only now and then (the
// audio mixer's script filters), so the collector does not keep waiting on it between calls.
void ScriptingThreadDetach();

#pragma once
// Failures a test asks of the media kit: the named call fails once, after letting `skip` calls
// through. Calls may come from any of the kit's threads.
namespace host::media
{
void InjectFault(const char* call, int skip = 0);
void ClearFaults();
// True when the call is to fail now (the kit's side).
bool TakeFault(const char* call);
} // namespace host::media

// The director module's managed classes are kept in the link by the library's generated
// registration, which includes every header that declares one.
#include "Managed/Engine/Director/PlayableDirector.h"

// Links every managed class of the core module into the player, so each registers in its image.
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/AttributeHelperEngine.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/YieldInstructions.h"

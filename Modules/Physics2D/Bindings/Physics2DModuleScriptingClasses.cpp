#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.h"
#include <iterator>
#include "Modules/Physics2D/Manager/ScriptingCollision2D.h"

namespace
{
#define VX_SCRIPTING_CLASS VX_SCRIPTING_TABLE_ROW_CLASS
#define VX_SCRIPTING_METHOD VX_SCRIPTING_TABLE_ROW_METHOD
const ScriptingClassTableRow kPhysics2DRows[] = {
#include "Modules/Physics2D/Bindings/Physics2DModuleScriptingClasses.def"
};
#undef VX_SCRIPTING_CLASS
#undef VX_SCRIPTING_METHOD

constexpr char kPhysics2DAssembly[] = "VexalEngine.Physics2DModule.dll";
typedef ScriptingClassTableOwner<Physics2DModuleScriptingClasses, kPhysics2DRows, std::size(kPhysics2DRows), kPhysics2DAssembly> Physics2DOwner;
} // namespace

void BuildPhysics2DModuleScriptingClasses() { Physics2DOwner::Build(); }
void FreePhysics2DModuleScriptingClasses() { Physics2DOwner::Free(); }
Physics2DModuleScriptingClasses& GetPhysics2DModuleScriptingClasses()
{
    return Physics2DOwner::Get(&BuildPhysics2DModuleScriptingClasses, &FreePhysics2DModuleScriptingClasses);
}
Physics2DModuleScriptingClasses* PeekPhysics2DModuleScriptingClasses() { return Physics2DOwner::Peek(); }

// The 2D collision messages' arguments are made of two classes of the 2D module's table.
Collision2DScriptingClasses GetCollision2DScriptingClasses()
{
    const Physics2DModuleScriptingClasses& classes = GetPhysics2DModuleScriptingClasses();
    return {classes.collision2D, classes.contactPoint2D};
}

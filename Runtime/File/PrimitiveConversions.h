#pragma once
// Conversions between the primitive number types, booleans and class references, so a
// field whose declared type changed (say from "int" to "float") still loads from old data.
void RegisterPrimitiveConversions();
// Empties the conversion registry at shut-down; the conversions are not registered again.
void ClearPrimitiveConversions();

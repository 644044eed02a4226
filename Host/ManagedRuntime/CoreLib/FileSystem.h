// Paths, files and folders of the core library (System.IO.Path, File, Directory) over the host's
// file system, with '/' as the separator.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Host/ManagedRuntime/CoreLib/Stream.h"

namespace vexrt
{

struct Path
{
    static constexpr char16_t DirectorySeparatorChar = u'/';
    static constexpr char16_t AltDirectorySeparatorChar = u'/';
    static constexpr char16_t PathSeparator = u':';

    // A rooted later part replaces what came before; null parts: ArgumentNullException.
    static String* Combine(const String* a, const String* b);
    static String* Combine(const String* a, const String* b, const String* c);
    static String* GetFileName(const String* path); // null in, null out
    static String* GetFileNameWithoutExtension(const String* path);
    static String* GetExtension(const String* path);                             // with the dot; "" when none
    static String* GetDirectoryName(const String* path);                         // null for a root or a bare name's ""
    static String* ChangeExtension(const String* path, const String* extension); // null extension removes it
    static bool HasExtension(const String* path);
    static bool IsPathRooted(const String* path);
    // Absolute, with "." and ".." resolved and repeated separators folded, against the working folder.
    static String* GetFullPath(const String* path);
    static String* GetTempPath(); // ends with a separator
};

struct File
{
    // False for null, empty or bad paths and for folders, never an exception.
    static bool Exists(const String* path);
    static ArrayOf<uint8_t>* ReadAllBytes(const String* path);
    // Creates or replaces the file.
    static void WriteAllBytes(const String* path, const ArrayOf<uint8_t>* bytes);
    // A byte-order mark picks the encoding; otherwise UTF-8.
    static String* ReadAllText(const String* path);
    static String* ReadAllText(const String* path, Encoding* encoding);
    static ArrayOf<String*>* ReadAllLines(const String* path);                            // "\n", "\r\n" and "\r" end lines
    static void WriteAllText(const String* path, const String* text);                     // UTF-8 without a mark
    static void WriteAllText(const String* path, const String* text, Encoding* encoding); // with its preamble
    static void AppendAllText(const String* path, const String* text);
    // A missing file is no error; a missing folder is (DirectoryNotFoundException).
    static void Delete(const String* path);
    static void Copy(const String* source, const String* destination, bool overwrite = false);
    static void Move(const String* source, const String* destination); // IOException if the destination exists
    // With overwrite, a destination that exists is replaced in one step (a rename on one file system).
    static void Move(const String* source, const String* destination, bool overwrite);
};

struct Directory
{
    static bool Exists(const String* path);
    // Creates every missing folder on the way; an existing one is fine, a file in the way is not.
    static void CreateDirectory(const String* path);
    // Non-recursive deletion of a non-empty folder: IOException.
    static void Delete(const String* path, bool recursive = false);
    // Paths of the entries, sorted ordinally; the pattern knows '*' and '?'.
    static ArrayOf<String*>* GetFiles(const String* path, const String* searchPattern = nullptr);
    static ArrayOf<String*>* GetDirectories(const String* path, const String* searchPattern = nullptr);
    static String* GetCurrentDirectory();
};

} // namespace vexrt

#pragma once
// The application's standard folders as stable C strings, the backup-exclusion mark of
// files and the default font families tried when a font lacks a glyph.
const char* GetBundlePath();
const char* GetDocumentsFolderPath();
const char* GetLibraryFolderPath();
const char* GetCachesFolderPath();

bool SetExcludeFromBackup(const char* path, bool exclude);

// Four family names, reordered once for Korean or Chinese as the preferred language.
const char* const* GetDefaultFontNames();
// The order for a language tag (tests; GetDefaultFontNames uses the preferred language).
void DefaultFontNamesForLanguage(const char* language, const char* out[4]);

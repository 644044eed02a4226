#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Utilities/PathNameUtility.h"

TEST(PathNameUtilityTests, ParentTable)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"/abc/def/", "/abc"},
        {"/abc", "/"},
        {"name", ""},
        {"abc//def", "abc"},
        {"a/b/c", "a/b"},
        {"//x", "/"},
        {"/a/b//", "/a"},
        {"", ""},
        {"/", ""},
        {"a/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPathParent(c.path), c.parent) << c.path;
}

TEST(PathNameUtilityTests, JoinTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        {"abc/", "/def", "abc/def"}, {"abc", "def", "abc/def"}, {"abc/", "def", "abc/def"}, {"abc", "/def", "abc/def"}, {"", "/def", "/def"}, {"abc", "", "abc"}, {"/", "x", "/x"}, {"a//", "//b", "a///b"}, // only one "/" is dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(PathNameUtilityTests, ExtensionsAndComponents)
{
    EXPECT_EQ(AddPathExtension("a/b", "png"), "a/b.png");
    EXPECT_EQ(AddPathExtension("a/b", ""), "a/b");

    EXPECT_EQ(GetPathExtension("dir.v2/file"), "");
    EXPECT_EQ(StripPathExtension("dir.v2/file"), "dir.v2/file");
    EXPECT_EQ(GetPathExtension("dir/archive.tar.gz"), "gz");
    EXPECT_EQ(StripPathExtension("dir/archive.tar.gz"), "dir/archive.tar");
    EXPECT_EQ(GetPathExtension("file."), "");
    EXPECT_EQ(StripPathExtension("file."), "file");

    EXPECT_EQ(GetPathLastComponent("a/b/c.txt"), "c.txt");
    EXPECT_EQ(GetPathLastComponent("c.txt"), "c.txt");
    EXPECT_EQ(GetPathLastComponent("a/"), "");
    EXPECT_EQ(StripFirstPathComponent("Data/level0"), "level0");
    EXPECT_EQ(StripFirstPathComponent("level0"), "");

    EXPECT_EQ(StripLeadingSlash("/abc"), "abc");
    EXPECT_EQ(StripLeadingSlash("//abc"), "//abc");
    EXPECT_EQ(StripLeadingSlash("/"), "/");
    EXPECT_EQ(StripLeadingSlash("abc"), "abc");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

TEST(PathNameUtilityTests, RebaseAndBackslashes)
{
    EXPECT_EQ(RebasePath("C:\\old\\base\\tex.png", "C:/old/base", "new\\root"), "new/root/tex.png");
    EXPECT_EQ(RebasePath("old/a", "old/", "new"), "new/a");
    EXPECT_EQ(RebasePath("xyz/a", "old", "new"), "new/a"); // the old base is not checked
    EXPECT_EQ(RebasePath("ab", "abcdef", "new"), "new");

    char text[] = "a\\b\\c";
    ConvertBackslashesInPlace(text);
    EXPECT_STREQ(text, "a/b/c");
    EXPECT_STREQ(ConvertPlatformPath("x\\y"), "x\\y");
}

TEST(PathNameUtilityTests, SkipPathPrefix)
{
    const char* path = "/work/data//Assets/x";
    EXPECT_STREQ(SkipPathPrefix(path, "/work/data", 10, true), "Assets/x");
    EXPECT_EQ(SkipPathPrefix(path, "/other", 6, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "data", 4, false), "Assets/x");
    EXPECT_EQ(SkipPathPrefix(path, "nothere", 7, false), path);
    EXPECT_STREQ(SkipPathPrefix(path, "dataXYZ", 4, false), "Assets/x"); // only prefixLength counts
}

#include <gtest/gtest.h>
#include "Host/Net/Url.h"

using namespace host::net;

TEST(NSURLTest, SplitsEveryPart)
{
    const std::optional<NSURL> url = NSURL::URLWithString("HTTPS://us%40er:p%3Ass@Example.com:8443/a/b.txt?x=1&y=2#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Scheme(), "https");
    EXPECT_EQ(url->User(), "us@er");
    EXPECT_EQ(url->Password(), "p:ss");
    EXPECT_EQ(url->Host(), "Example.com");
    EXPECT_EQ(url->Port(), 8443);
    EXPECT_EQ(url->Path(), "/a/b.txt");
    EXPECT_EQ(url->Query(), "x=1&y=2");
    EXPECT_EQ(url->Fragment(), "frag");
    EXPECT_EQ(url->RequestTarget(), "/a/b.txt?x=1&y=2");
    EXPECT_EQ(url->AbsoluteString(), "https://us%40er:p%3Ass@Example.com:8443/a/b.txt?x=1&y=2#frag");
}

TEST(NSURLTest, AbsentPartsStayAbsent)
{
    const std::optional<NSURL> url = NSURL::URLWithString("http://[::1]");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Host(), "::1");
    EXPECT_FALSE(url->Port());
    EXPECT_EQ(url->EffectivePort(), 80);
    EXPECT_FALSE(url->HasUser());
    EXPECT_FALSE(url->HasQuery());
    EXPECT_FALSE(url->HasFragment());
    EXPECT_EQ(url->RequestTarget(), "/");
    EXPECT_EQ(NSURL::URLWithString("https://h/")->EffectivePort(), 443);
    EXPECT_TRUE(NSURL::URLWithString("http://u@h/")->HasUser());
    EXPECT_FALSE(NSURL::URLWithString("http://u@h/")->HasPassword());
}

TEST(NSURLTest, RefusesWhatIsNoURL)
{
    for (const char* text : {"", "no-scheme", "http://", "http:///path", "http://h:99999/", "http://h:8x/", "http://h/a b", "1http://h/", "http://[::1/", "e.h://[[p0]:/", "http://[host]/"})
        EXPECT_FALSE(NSURL::URLWithString(text)) << text;
}

TEST(NSURLTest, ResolvesReferencesAgainstABase)
{
    const NSURL base = *NSURL::URLWithString("http://a.example:81/b/c/d;p?q");
    const struct
    {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g", "http://a.example:81/b/c/g"},
        {"./g", "http://a.example:81/b/c/g"},
        {"g/", "http://a.example:81/b/c/g/"},
        {"/g", "http://a.example:81/g"},
        {"//other/g", "http://other/g"},
        {"?y", "http://a.example:81/b/c/d;p?y"},
        {"g?y#s", "http://a.example:81/b/c/g?y#s"},
        {"", "http://a.example:81/b/c/d;p?q"},
        {"..", "http://a.example:81/b/"},
        {"../../../g", "http://a.example:81/g"},
        {"https://secure.example/x", "https://secure.example/x"},
    };
    for (const auto& c : cases)
    {
        const std::optional<NSURL> resolved = NSURL::URLWithStringRelativeToURL(c.reference, base);
        ASSERT_TRUE(resolved) << c.reference;
        EXPECT_EQ(resolved->AbsoluteString(), c.expected) << c.reference;
    }
}

// A base with no authority lends none: its path stays a path, and a result whose text would
// name a host is no URL.
TEST(NSURLTest, ABaseWithoutAnAuthorityGivesNoneToItsReferences)
{
    const struct
    {
        const char* base;
        const char* reference;
        const char* expected; // null: no URL
    } cases[] = {
        {"x:/a/b", "c", "x:/a/c"},
        {"x:host/a", "b", "x:host/b"},
        {"fil:://ibeple.userhttp://[::1]:80/", "eo", "fil:://ibeple.userhttp://[::1]:80/eo"},
        {"x:/a", "..//b", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reference);
        const std::optional<NSURL> base = NSURL::URLWithString(c.base);
        ASSERT_TRUE(base);
        const std::optional<NSURL> resolved = NSURL::URLWithStringRelativeToURL(c.reference, *base);
        ASSERT_EQ(resolved.has_value(), c.expected != nullptr);
        if (resolved)
        {
            EXPECT_EQ(resolved->AbsoluteString(), c.expected);
            EXPECT_TRUE(resolved->Host().empty());
        }
    }
}

// An empty authority before a path of "//" is kept in the text, which reads back the same.
TEST(NSURLTest, AnEmptyAuthorityBeforeADoubleSlashPathIsWritten)
{
    const std::optional<NSURL> url = NSURL::URLWithString("file:////share/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->Host(), "");
    EXPECT_EQ(url->Path(), "//share/x");
    EXPECT_EQ(url->AbsoluteString(), "file:////share/x");
    EXPECT_EQ(NSURL::URLWithString("file:///a")->AbsoluteString(), "file:/a");
}

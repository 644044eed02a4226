#include <gtest/gtest.h>
#include <string>
#include "Host/Net/HttpMessage.h"
#include "Host/Net/Tests/StoredGzip.h"

using namespace host::net;

namespace
{
ParseResult FeedHead(ResponseHeadParser& parser, const std::string& bytes, size_t* used = nullptr)
{
    size_t consumed = 0;
    const ParseResult result = parser.Feed((const uint8_t*)bytes.data(), bytes.size(), &consumed);
    if (used)
        *used = consumed;
    return result;
}

std::string FeedBody(BodyFraming& framing, const std::string& bytes, ParseResult* result, size_t* used)
{
    NSData body;
    *result = framing.Feed((const uint8_t*)bytes.data(), bytes.size(), &body, used);
    return std::string(body.begin(), body.end());
}
} // namespace

TEST(ResponseHeadParserTest, ReadsStatusAndFieldsAndStopsAtTheBody)
{
    ResponseHeadParser parser;
    const std::string bytes = "HTTP/1.1 302 Found\r\nLocation: /next\r\nX-Two: a\r\nx-two: b\r\n\r\nBODY";
    size_t used = 0;
    ASSERT_EQ(FeedHead(parser, bytes, &used), ParseResult::kDone);
    EXPECT_EQ(used, bytes.size() - 4);
    EXPECT_EQ(parser.Head().version, "HTTP/1.1");
    EXPECT_EQ(parser.Head().status, 302);
    EXPECT_EQ(parser.Head().reason, "Found");
    EXPECT_EQ(*parser.Head().headers.Find("location"), "/next");
    EXPECT_EQ(*parser.Head().headers.Find("X-Two"), "a, b");
    EXPECT_EQ(parser.Head().headers.Count(), 2u);
}

TEST(ResponseHeadParserTest, TakesTheHeadInAnyPiecesAndBareLineFeeds)
{
    ResponseHeadParser parser;
    const std::string bytes = "HTTP/1.0 200 \nA: 1\n\n";
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        ASSERT_EQ(FeedHead(parser, bytes.substr(i, 1)), ParseResult::kNeedMore) << i;
    ASSERT_EQ(FeedHead(parser, bytes.substr(bytes.size() - 1)), ParseResult::kDone);
    EXPECT_EQ(parser.Head().status, 200);
    EXPECT_EQ(parser.Head().reason, "");
    EXPECT_EQ(*parser.Head().headers.Find("A"), "1");
}

TEST(ResponseHeadParserTest, UnfoldsObsoleteFoldedLines)
{
    ResponseHeadParser parser;
    ASSERT_EQ(FeedHead(parser, "HTTP/1.1 200 OK\r\nX-Long: first\r\n  second\r\n\tthird\r\nNext: n\r\n\r\n"), ParseResult::kDone);
    EXPECT_EQ(*parser.Head().headers.Find("X-Long"), "first second third");
    EXPECT_EQ(*parser.Head().headers.Find("Next"), "n");
}

TEST(ResponseHeadParserTest, RefusesMalformedHeads)
{
    for (const char* bytes : {"HTTP/1.1 20 OK\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n", "HTTX/1.1 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\n folded first\r\n\r\n",
                              "HTTP/1.1 200 OK\r\nNo colon\r\n\r\n", "HTTP/1.1 200 OK\r\nBad Name: v\r\n\r\n", "HTTP/1.1 200 OK\r\n: empty\r\n\r\n", "ICY 200 OK\r\n\r\n"})
    {
        ResponseHeadParser parser;
        EXPECT_EQ(FeedHead(parser, bytes), ParseResult::kError) << bytes;
    }
}

TEST(ResponseHeadParserTest, KeepsToTheLineAndFieldLimits)
{
    const std::string status = "HTTP/1.1 200 OK\r\n";
    // A line of exactly the limit passes; one byte more does not.
    const std::string name = "X: ";
    {
        ResponseHeadParser parser;
        EXPECT_EQ(FeedHead(parser, status + name + std::string(kMaxHeaderLineBytes - name.size(), 'v') + "\r\n\r\n"), ParseResult::kError)
            << "the CR counts towards the line";
    }
    {
        ResponseHeadParser parser;
        EXPECT_EQ(FeedHead(parser, status + name + std::string(kMaxHeaderLineBytes - name.size() - 1, 'v') + "\r\n\r\n"), ParseResult::kDone);
    }
    std::string fields;
    for (size_t i = 0; i < kMaxHeaderFields; ++i)
        fields += "F" + std::to_string(i) + ": v\r\n";
    {
        ResponseHeadParser parser;
        EXPECT_EQ(FeedHead(parser, status + fields + "\r\n"), ParseResult::kDone);
        EXPECT_EQ(parser.Head().headers.Count(), kMaxHeaderFields);
    }
    {
        ResponseHeadParser parser;
        EXPECT_EQ(FeedHead(parser, status + fields + "Extra: v\r\n\r\n"), ParseResult::kError);
    }
}

TEST(BodyFramingTest, ChoosesTheFramingFromTheHead)
{
    const struct
    {
        int status;
        const char* field;
        const char* value;
        bool headRequest;
        BodyFraming::Mode mode;
        bool accepted;
    } cases[] = {
        {200, "Content-Length", "5", false, BodyFraming::Mode::kLength, true},
        {200, "Content-Length", "5, 5", false, BodyFraming::Mode::kLength, true},
        {200, "Content-Length", "5, 6", false, BodyFraming::Mode::kNone, false},
        {200, "Content-Length", "-1", false, BodyFraming::Mode::kNone, false},
        {200, "Transfer-Encoding", "gzip, chunked", false, BodyFraming::Mode::kChunked, true},
        {200, "X-None", "", false, BodyFraming::Mode::kUntilClose, true},
        {204, "Content-Length", "5", false, BodyFraming::Mode::kNone, true},
        {304, "X-None", "", false, BodyFraming::Mode::kNone, true},
        {200, "Content-Length", "5", true, BodyFraming::Mode::kNone, true},
    };
    for (const auto& c : cases)
    {
        ResponseHead head;
        head.status = c.status;
        head.headers.Set(c.field, c.value);
        BodyFraming framing;
        EXPECT_EQ(framing.Begin(head, c.headRequest), c.accepted) << c.field << ": " << c.value;
        if (c.accepted)
        {
            EXPECT_EQ(framing.GetMode(), c.mode) << c.field << ": " << c.value;
        }
    }
}

TEST(BodyFramingTest, DecodesChunksWithExtensionsAndTrailers)
{
    ResponseHead head;
    head.status = 200;
    head.headers.Set("Transfer-Encoding", "chunked");
    BodyFraming framing;
    ASSERT_TRUE(framing.Begin(head, false));
    const std::string bytes = "5;ext=1\r\nhello\r\n1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nTrailer: t\r\n\r\nNEXT";
    std::string body;
    ParseResult result = ParseResult::kNeedMore;
    size_t total = 0;
    // Byte by byte, so every state meets a piece boundary.
    for (size_t i = 0; i < bytes.size() && result == ParseResult::kNeedMore; ++i)
    {
        size_t used = 0;
        body += FeedBody(framing, bytes.substr(i, 1), &result, &used);
        total += used;
    }
    EXPECT_EQ(result, ParseResult::kDone);
    EXPECT_EQ(body, "helloabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(total, bytes.size() - 4);
}

TEST(BodyFramingTest, RefusesDamagedChunks)
{
    for (const char* bytes : {"zz\r\n", "5\r\nhelloX\r\n", "1000000000000000\r\n"})
    {
        ResponseHead head;
        head.status = 200;
        head.headers.Set("Transfer-Encoding", "chunked");
        BodyFraming framing;
        ASSERT_TRUE(framing.Begin(head, false));
        ParseResult result;
        size_t used = 0;
        FeedBody(framing, bytes, &result, &used);
        EXPECT_EQ(result, ParseResult::kError) << bytes;
    }
}

TEST(BodyFramingTest, LengthBodiesEndAtTheLengthAndCloseBodiesAtTheClose)
{
    ResponseHead head;
    head.status = 200;
    head.headers.Set("Content-Length", "3");
    BodyFraming framing;
    ASSERT_TRUE(framing.Begin(head, false));
    EXPECT_EQ(framing.TakeUnframed(2), 2u);
    EXPECT_FALSE(framing.FinishAtClose());
    EXPECT_EQ(framing.TakeUnframed(5), 1u);
    EXPECT_TRUE(framing.IsDone());

    ResponseHead open;
    open.status = 200;
    ASSERT_TRUE(framing.Begin(open, false));
    EXPECT_EQ(framing.TakeUnframed(100), 100u);
    EXPECT_TRUE(framing.FinishAtClose());
}

TEST(ContentDecoderTest, InflatesGzipAndPassesIdentityThrough)
{
    const std::string gzip = "gzip";
    ContentDecoder decoder;
    ASSERT_TRUE(decoder.Begin(&gzip));
    const NSData packed = StoredGzip("hello, gzip");
    NSData out;
    // In two pieces, split inside the stored block.
    EXPECT_EQ(decoder.Feed(NSData(packed.begin(), packed.begin() + 15), &out), 0);
    EXPECT_EQ(decoder.Feed(NSData(packed.begin() + 15, packed.end()), &out), 0);
    EXPECT_EQ(decoder.Finish(), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello, gzip");

    ContentDecoder identity;
    ASSERT_TRUE(identity.Begin(nullptr));
    EXPECT_FALSE(identity.IsActive());
    const std::string br = "br";
    ContentDecoder unknown;
    EXPECT_FALSE(unknown.Begin(&br));
}

TEST(ContentDecoderTest, DamagedAndShortStreamsFailWithTheirNumbers)
{
    const std::string gzip = "gzip";
    NSData damaged = StoredGzip("hello");
    damaged[damaged.size() - 6] ^= 0xff; // the CRC no longer matches
    ContentDecoder bad;
    ASSERT_TRUE(bad.Begin(&gzip));
    NSData out;
    EXPECT_EQ(bad.Feed(damaged, &out), NSURLErrorCannotDecodeRawData);

    const NSData whole = StoredGzip("hello");
    ContentDecoder shortStream;
    ASSERT_TRUE(shortStream.Begin(&gzip));
    EXPECT_EQ(shortStream.Feed(NSData(whole.begin(), whole.end() - 3), &out), 0);
    EXPECT_EQ(shortStream.Finish(), NSURLErrorCannotDecodeContentData);
}

TEST(RequestHeadTest, NamesTheTargetHostAndFields)
{
    HeaderFields fields;
    fields.Set("Accept", "*/*");
    EXPECT_EQ(FormatRequestHead("GET", *NSURL::URLWithString("http://h.example:8080/p?q=1#f"), fields), "GET /p?q=1 HTTP/1.1\r\nHost: h.example:8080\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(FormatRequestHead("HEAD", *NSURL::URLWithString("http://[::1]"), HeaderFields()), "HEAD / HTTP/1.1\r\nHost: [::1]\r\n\r\n");
    EXPECT_EQ(FormatChunkHeader(1025), "401\r\n");
    EXPECT_EQ(FormatChunkHeader(0), "0\r\n");
}

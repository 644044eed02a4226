#include <gtest/gtest.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/FileSystem.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace vexrt;
using namespace corelibtest;

namespace
{
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CoreFiles : public ::testing::Test
{
protected:
    void SetUp() override { Initialize(); }
    String* At(const char* name) const { return S((m_Folder.String() + "/" + name).c_str()); }
    std::string Native(const char* name) const { return m_Folder.String() + "/" + name; }

    TemporaryFolder m_Folder{"corelib-io"};
};
} // namespace

TEST(CoreMemoryStream, GrowsReadsSeeksAndZeroFillsGaps)
{
    Initialize();
    MemoryStream* m = MemoryStream::Create();
    m->Write(Bytes({1, 2, 3}), 0, 3);
    EXPECT_EQ(m->get_Length(), 3);
    EXPECT_EQ(m->get_Position(), 3);
    EXPECT_EQ(m->get_Capacity(), 256); // the first growth takes at least 256 bytes
    // Writing past the end leaves zeros in the gap.
    m->set_Position(6);
    m->WriteByte(9);
    EXPECT_EQ(Of(m->ToArray()), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0, 9}));
    EXPECT_EQ(m->Seek(-2, SeekOrigin::End), 5);
    auto* into = ArrayOf<uint8_t>::New(4);
    EXPECT_EQ(m->Read(into, 1, 3), 2);
    EXPECT_EQ(Of(into), (std::vector<uint8_t>{0, 0, 9, 0}));
    EXPECT_EQ(m->Read(into, 0, 4), 0);
    EXPECT_EQ(m->ReadByte(), -1);
    EXPECT_EQ(RaisedBy([&] { m->Seek(-1, SeekOrigin::Begin); }), "IOException");
    EXPECT_EQ(RaisedBy([&] { m->Read(into, 2, 3); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { m->Read(into, -1, 1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedBy([&] { m->Read(nullptr, 0, 1); }), "ArgumentNullException");
    // Shrinking keeps the position inside; growing again reads zeros, not the old bytes.
    m->SetLength(2);
    EXPECT_EQ(m->get_Position(), 2);
    m->SetLength(4);
    EXPECT_EQ(Of(m->ToArray()), (std::vector<uint8_t>{1, 2, 0, 0}));
    EXPECT_EQ(RaisedBy([&] { m->set_Capacity(3); }), "ArgumentOutOfRangeException");
    m->set_Capacity(4);
    EXPECT_EQ(m->GetBuffer()->Length(), 4u);
    // Closed: the bytes can still be copied out, nothing else works.
    m->Dispose();
    m->Dispose();
    EXPECT_EQ(m->ToArray()->Length(), 4u);
    EXPECT_EQ(RaisedBy([&] { m->get_Length(); }), "ObjectDisposedException");
    EXPECT_EQ(RaisedBy([&] { m->WriteByte(1); }), "ObjectDisposedException");
    EXPECT_FALSE(m->get_CanWrite());
}

TEST(CoreMemoryStream, OverACallersBufferIsFixed)
{
    Initialize();
    auto* buffer = Bytes({10, 11, 12, 13, 14});
    MemoryStream* m = MemoryStream::Create(buffer, 1, 3, true, false);
    EXPECT_EQ(m->get_Length(), 3);
    EXPECT_EQ(m->ReadByte(), 11);
    m->WriteByte(99);
    EXPECT_EQ(buffer->Elements()[2], 99); // writes land in the caller's array
    EXPECT_EQ(m->Seek(0, SeekOrigin::Begin), 0);
    EXPECT_EQ(RaisedBy([&] { m->Seek(-1, SeekOrigin::Begin); }), "IOException"); // the origin is index 1
    m->Seek(0, SeekOrigin::End);
    EXPECT_EQ(RaisedBy([&] { m->WriteByte(1); }), "NotSupportedException");
    EXPECT_EQ(RaisedBy([&] { m->GetBuffer(); }), "UnauthorizedAccessException");
    ArrayOf<uint8_t>* exposed = nullptr;
    int32_t offset = -1, count = -1;
    EXPECT_FALSE(m->TryGetBuffer(exposed, offset, count));
    EXPECT_EQ(Of(m->ToArray()), (std::vector<uint8_t>{11, 99, 13}));
    MemoryStream* readOnly = MemoryStream::Create(buffer, false);
    EXPECT_EQ(RaisedBy([&] { readOnly->WriteByte(1); }), "NotSupportedException");
    EXPECT_EQ(RaisedBy([&] { MemoryStream::Create(buffer, 3, 3); }), "ArgumentException");
    // Copying between streams goes through the virtual Read and Write.
    MemoryStream* copy = MemoryStream::Create();
    readOnly->CopyTo(copy);
    EXPECT_EQ(Of(copy->ToArray()), Of(buffer));
    // Native callers reach the stream through its metadata.
    const MethodInfo* length = FindMethod(ClassOf<Stream>(), "get_Length", 0);
    ASSERT_NE(length, nullptr);
    Exception* exc = nullptr;
    Object* boxed = InvokeMethod(GetVirtualMethod(copy, length), copy, nullptr, &exc);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(UnboxAs<int64_t>(boxed), 5);
}

TEST_F(CoreFiles, WholeFileReadsAndWrites)
{
    String* path = At("save.dat");
    EXPECT_FALSE(File::Exists(path));
    File::WriteAllBytes(path, Bytes({1, 2, 3, 4}));
    EXPECT_TRUE(File::Exists(path));
    EXPECT_EQ(FileBytes(Native("save.dat")), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Replacing truncates.
    File::WriteAllBytes(path, Bytes({7}));
    EXPECT_EQ(Of(File::ReadAllBytes(path)), (std::vector<uint8_t>{7}));
    File::WriteAllBytes(path, Bytes({}));
    EXPECT_EQ(File::ReadAllBytes(path)->Length(), 0u);

    String* text = At("notes.txt");
    File::WriteAllText(text, S("h\xC3\xA9llo\nworld\r\nlast"));
    EXPECT_EQ(FileBytes(Native("notes.txt")).size(), 18u); // no byte-order mark by default
    auto* lines = File::ReadAllLines(text);
    ASSERT_EQ(lines->Length(), 3u);
    EXPECT_EQ(U(lines->Elements()[0]), "h\xC3\xA9llo");
    EXPECT_EQ(U(lines->Elements()[2]), "last");
    File::AppendAllText(text, S("!\n"));
    EXPECT_EQ(File::ReadAllLines(text)->Length(), 3u); // a final line break adds no empty line
    EXPECT_EQ(U(File::ReadAllLines(text)->Elements()[2]), "last!");
    // A byte-order mark decides the encoding when reading.
    File::WriteAllText(text, S("\xE2\x82\xAC"), Encoding::get_Unicode());
    EXPECT_EQ(FileBytes(Native("notes.txt")), (std::vector<uint8_t>{0xFF, 0xFE, 0xAC, 0x20}));
    EXPECT_EQ(U(File::ReadAllText(text)), "\xE2\x82\xAC");
    File::WriteAllText(text, S("\xE2\x82\xAC"), Encoding::get_UTF8());
    EXPECT_EQ(FileBytes(Native("notes.txt")), (std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(U(File::ReadAllText(text, Encoding::get_ASCII())), "\xE2\x82\xAC");

    File::Copy(path, At("copy.dat"));
    EXPECT_EQ(RaisedBy([&] { File::Copy(path, At("copy.dat")); }), "IOException");
    File::Copy(text, At("copy.dat"), true);
    EXPECT_EQ(FileBytes(Native("copy.dat")).size(), 6u);
    File::Move(At("copy.dat"), At("moved.dat"));
    EXPECT_FALSE(File::Exists(At("copy.dat")));
    EXPECT_EQ(RaisedBy([&] { File::Move(At("moved.dat"), path); }), "IOException");
    EXPECT_TRUE(File::Exists(path)); // the refused move left the destination alone
    File::Move(At("moved.dat"), path, true);
    EXPECT_FALSE(File::Exists(At("moved.dat")));
    EXPECT_EQ(FileBytes(Native("save.dat")).size(), 6u); // the moved copy of the text replaced it

    File::Delete(path);
    EXPECT_FALSE(File::Exists(path));
    File::Delete(path); // missing files are no error
}

TEST_F(CoreFiles, FileErrorsNameWhatIsWrong)
{
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(At("missing.dat")); }), "FileNotFoundException");
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(At("no/such/folder.dat")); }), "DirectoryNotFoundException");
    EXPECT_EQ(RaisedBy([&] { File::WriteAllBytes(At("no/such/folder.dat"), Bytes({1})); }), "DirectoryNotFoundException");
    EXPECT_EQ(RaisedBy([&] { File::Delete(At("no/such/folder.dat")); }), "DirectoryNotFoundException");
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(S(m_Folder.String().c_str())); }), "UnauthorizedAccessException");
    EXPECT_EQ(RaisedBy([&] { File::WriteAllBytes(At("x"), nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(S("")); }), "ArgumentException");
    static const char16_t kWithNul[] = {u'a', 0, u'b'};
    EXPECT_EQ(RaisedBy([&] { File::ReadAllBytes(NewString(kWithNul, 3)); }), "ArgumentException");
    EXPECT_FALSE(File::Exists(nullptr));
    EXPECT_FALSE(File::Exists(NewString(kWithNul, 3)));
    EXPECT_FALSE(File::Exists(S(m_Folder.String().c_str())));
    // The message names the path, as callers log it.
    try
    {
        File::ReadAllBytes(At("missing.dat"));
        ADD_FAILURE();
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(U(e.Get()->get_Message()), "Could not find file '" + Native("missing.dat") + "'.");
    }
}

TEST_F(CoreFiles, FileStreamModesAndPositions)
{
    String* path = At("stream.bin");
    EXPECT_EQ(RaisedBy([&] { FileStream::Open(path, FileMode::Open); }), "FileNotFoundException");
    FileStream* f = FileStream::Open(path, FileMode::CreateNew, FileAccess::ReadWrite);
    f->Write(Bytes({1, 2, 3, 4, 5}), 0, 5);
    EXPECT_EQ(f->get_Length(), 5);
    EXPECT_EQ(f->Seek(1, SeekOrigin::Begin), 1);
    auto* into = ArrayOf<uint8_t>::New(2);
    EXPECT_EQ(f->Read(into, 0, 2), 2);
    EXPECT_EQ(Of(into), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(f->get_Position(), 3);
    f->SetLength(2);
    EXPECT_EQ(f->get_Position(), 2);
    EXPECT_EQ(RaisedBy([&] { f->Seek(-3, SeekOrigin::Current); }), "IOException");
    f->Dispose();
    EXPECT_EQ(RaisedBy([&] { f->get_Length(); }), "ObjectDisposedException");
    EXPECT_EQ(RaisedBy([&] { FileStream::Open(path, FileMode::CreateNew, FileAccess::Write); }), "IOException");
    EXPECT_EQ(RaisedBy([&] { FileStream::Open(path, FileMode::Append, FileAccess::ReadWrite); }), "ArgumentException");
    EXPECT_EQ(RaisedBy([&] { FileStream::Open(path, FileMode::Truncate, FileAccess::Read); }), "ArgumentException");

    FileStream* reader = FileStream::Open(path, FileMode::Open, FileAccess::Read);
    EXPECT_EQ(RaisedBy([&] { reader->WriteByte(1); }), "NotSupportedException");
    EXPECT_EQ(reader->ReadByte(), 1);
    reader->Dispose();
    // Append writes after what was there and may not go back over it.
    FileStream* appender = FileStream::Open(path, FileMode::Append);
    appender->WriteByte(9);
    EXPECT_EQ(RaisedBy([&] { appender->Seek(0, SeekOrigin::Begin); }), "IOException");
    appender->Dispose();
    EXPECT_EQ(FileBytes(Native("stream.bin")), (std::vector<uint8_t>{1, 2, 9}));
    // A stream made without opening anything holds no descriptor: disposing it closes nothing.
    int opened = fcntl(0, F_GETFD) == -1 ? ::open("/dev/null", O_RDONLY) : -1; // makes sure descriptor 0 exists
    auto* empty = New<FileStream>();
    EXPECT_FALSE(empty->get_CanRead());
    empty->Dispose();
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    if (opened >= 0)
        ::close(opened);
}

TEST_F(CoreFiles, DirectoriesListCreateAndDelete)
{
    String* nested = At("a/b/c");
    Directory::CreateDirectory(nested);
    Directory::CreateDirectory(nested); // existing is fine
    EXPECT_TRUE(Directory::Exists(nested));
    EXPECT_FALSE(File::Exists(nested));
    File::WriteAllText(At("a/two.txt"), S("2"));
    File::WriteAllText(At("a/one.txt"), S("1"));
    File::WriteAllText(At("a/one.dat"), S("1"));
    auto* all = Directory::GetFiles(At("a"));
    ASSERT_EQ(all->Length(), 3u);
    EXPECT_EQ(U(all->Elements()[0]), Native("a/one.dat"));
    auto* texts = Directory::GetFiles(At("a"), S("*.txt"));
    ASSERT_EQ(texts->Length(), 2u);
    EXPECT_EQ(U(texts->Elements()[1]), Native("a/two.txt"));
    EXPECT_EQ(Directory::GetFiles(At("a"), S("o?e.*"))->Length(), 2u);
    auto* folders = Directory::GetDirectories(At("a"));
    ASSERT_EQ(folders->Length(), 1u);
    EXPECT_EQ(U(folders->Elements()[0]), Native("a/b"));
    EXPECT_EQ(RaisedBy([&] { Directory::GetFiles(At("nowhere")); }), "DirectoryNotFoundException");
    EXPECT_EQ(RaisedBy([&] { Directory::CreateDirectory(At("a/one.txt")); }), "IOException");
    EXPECT_EQ(RaisedBy([&] { Directory::Delete(At("a")); }), "IOException");
    EXPECT_EQ(RaisedBy([&] { Directory::Delete(At("nowhere")); }), "DirectoryNotFoundException");
    Directory::Delete(At("a"), true);
    EXPECT_FALSE(Directory::Exists(At("a")));
}

TEST(CorePath, PartsOfPaths)
{
    Initialize();
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* withoutExtension;
        const char* extension;
        const char* directory;
    } cases[] = {
        {"/data/save.level.dat", "save.level.dat", "save.level", ".dat", "/data"},
        {"/data/", "", "", "", "/data"},
        {"name", "name", "name", "", ""},
        {"dir.d/name", "name", "name", "", "dir.d"},
        {"/top", "top", "top", "", "/"},
        {"a//b", "b", "b", "", "a"},
        {"trail.", "trail.", "trail", "", ""},
        {"/", "", "", "", "<null>"},
    };
    for (const Case& c : cases)
    {
        String* p = S(c.path);
        EXPECT_EQ(U(Path::GetFileName(p)), c.fileName) << c.path;
        EXPECT_EQ(U(Path::GetFileNameWithoutExtension(p)), c.withoutExtension) << c.path;
        EXPECT_EQ(U(Path::GetExtension(p)), c.extension) << c.path;
        EXPECT_EQ(U(Path::GetDirectoryName(p)), c.directory) << c.path;
    }
    EXPECT_EQ(Path::GetFileName(nullptr), nullptr);
    EXPECT_EQ(U(Path::Combine(S("/data"), S("save"))), "/data/save");
    EXPECT_EQ(U(Path::Combine(S("/data/"), S("save"))), "/data/save");
    EXPECT_EQ(U(Path::Combine(S("/data"), S("/etc/x"))), "/etc/x");
    EXPECT_EQ(U(Path::Combine(S(""), S("x"))), "x");
    EXPECT_EQ(U(Path::Combine(S("a"), S("b"), S("c"))), "a/b/c");
    EXPECT_EQ(RaisedBy([] { Path::Combine(S("a"), nullptr); }), "ArgumentNullException");
    EXPECT_EQ(U(Path::ChangeExtension(S("a/b.txt"), S("dat"))), "a/b.dat");
    EXPECT_EQ(U(Path::ChangeExtension(S("a/b.txt"), S(".dat"))), "a/b.dat");
    EXPECT_EQ(U(Path::ChangeExtension(S("a/b.txt"), nullptr)), "a/b");
    EXPECT_TRUE(Path::HasExtension(S("x.y")));
    EXPECT_FALSE(Path::HasExtension(S("x.")));
    EXPECT_EQ(U(Path::GetFullPath(S("/a/./b/../c//d"))), "/a/c/d");
    EXPECT_EQ(U(Path::GetFullPath(S("/a/../../"))), "/");
    EXPECT_EQ(U(Path::GetFullPath(S("rel"))), U(Directory::GetCurrentDirectory()) + "/rel");
    EXPECT_EQ(RaisedBy([] { Path::GetFullPath(S("")); }), "ArgumentException");
    String* temp = Path::GetTempPath();
    EXPECT_EQ(temp->Chars()[temp->Length() - 1], u'/');
}

#include "Tools/DataBuilder/Builder/SourceFiles.h"

BoundedReadResult ReadSourceFileBytes(const std::filesystem::path& path, std::string& bytes)
{
    return ReadHostFileBounded(path.string(), kMaxSourceFileBytes, bytes, FileKinds::kRegularOnly);
}

std::string DescribeSourceRead(BoundedReadResult result, const std::string& shown) { return DescribeBoundedRead(result, shown, kMaxSourceFileBytes); }

bool ReadSourceFileBytes(const std::filesystem::path& path, const std::string& shown, std::string& bytes, std::string& problem)
{
    const BoundedReadResult read = ReadSourceFileBytes(path, bytes);
    if (read == BoundedReadResult::kRead)
        return true;
    problem = DescribeSourceRead(read, shown);
    return false;
}

#pragma once
// Splitting of parallel loops into job ranges, and packing of several entries'
// items into fixed-size batches.
#include <cstddef>
#include <cstdint>

// One job's slice of a parallel loop.
struct JobRange
{
    int64_t startIndex;
    int64_t itemCount;
    int64_t rangeCount;
};

inline constexpr int kMaxJobRangeCount = 16;

// The alignment of a record that one job of a parallel loop writes while its neighbours write
// theirs (its outputs, its cursor): each on cache lines of its own, so workers never contend
// for a line that only looks shared.
inline constexpr size_t kJobRangeRecordAlignment = 64;

// Job counts for a loop over itemCount items, never fewer than minimumPerJob
// items per job (except for the last).
int CalculateJobCount(int64_t itemCount, int64_t minimumPerJob);
int CalculateJobCountAtLeastOne(int64_t itemCount, int64_t minimumPerJob);
// Fills at most kMaxJobRangeCount ranges; returns how many.
int ConfigureJobRanges(JobRange* ranges, int64_t itemCount, int64_t minimumPerJob);
// The ranges of itemCount items over jobCount jobs (from a count above): each ceil(items /
// jobs) long, the last taking the rest; returns how many (at most jobCount).
int FillJobRanges(JobRange* ranges, int64_t itemCount, int64_t jobCount);

struct JobSubRange
{
    int32_t offset; // within its entry
    int32_t count;
};

struct JobBatch
{
    int32_t firstSubRange;
    int32_t subRangeCount;
};

// Cuts the items of consecutive entries into batches of at most `capacity`
// items; an entry may span batches, a batch may hold several entries.
class JobBatchBuilder
{
public:
    // `batches` must hold one record per batch that the added entries can fill.
    // A capacity below 1 counts as 1.
    JobBatchBuilder(JobBatch* batches, int32_t capacity)
        : m_CurrentBatch(-1), m_Fill(ValidCapacity(capacity)), m_EntryCount(0), m_Batches(batches), m_Capacity(ValidCapacity(capacity))
    {
    }

    struct Added
    {
        int32_t firstSubRange;
        int32_t subRangeCount;
    };

    // SubRanges and Owners are growable arrays of JobSubRange and int32_t.
    template <typename SubRanges, typename Owners>
    Added AddEntry(int32_t items, SubRanges& subRanges, Owners& owners)
    {
        Added added{static_cast<int32_t>(subRanges.size()), 0};
        int32_t offset = 0;
        while (offset < items)
        {
            if (m_Fill >= m_Capacity)
            {
                ++m_CurrentBatch;
                m_Batches[m_CurrentBatch] = JobBatch{static_cast<int32_t>(subRanges.size()), 0};
                m_Fill = 0;
            }
            int32_t n = m_Capacity - m_Fill;
            if (items - offset < n)
                n = items - offset;
            subRanges.push_back(JobSubRange{offset, n});
            owners.push_back(m_EntryCount);
            m_Batches[m_CurrentBatch].subRangeCount++;
            m_Fill += n;
            offset += n;
            added.subRangeCount++;
        }
        ++m_EntryCount;
        return added;
    }

    int32_t GetBatchCount() const { return m_CurrentBatch + 1; }
    int32_t GetEntryCount() const { return m_EntryCount; }

    // One past the last sub-range of the highest non-empty batch below n, else 0.
    static int32_t GetEndIndex(const JobBatch* batches, int32_t n);
    // Removes the last sub-range of the highest non-empty batch strictly between
    // `above` and `from`; its index, or -1.
    static int32_t PopLast(JobBatch* batches, int32_t from, int32_t above);

private:
    // The fill starts at the capacity, so the first item opens batch 0.
    static int32_t ValidCapacity(int32_t capacity) { return capacity > 0 ? capacity : 1; }

    int32_t m_CurrentBatch;
    int32_t m_Fill;
    int32_t m_EntryCount;
    JobBatch* m_Batches;
    int32_t m_Capacity;
};

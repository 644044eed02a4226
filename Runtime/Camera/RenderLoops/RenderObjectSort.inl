// The sort the pass sort jobs run; included by RenderObjectSort.h.
#include <utility>

namespace render_sort_detail
{
inline constexpr long kInsertionLimit = 31;

template <class T, class Less>
void InsertionSort(T* first, T* last, Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template <class T, class Less>
void SiftDown(T* base, long start, long count, Less& less)
{
    T value = std::move(base[start]);
    long hole = start;
    for (long child = 2 * hole + 1; child < count; child = 2 * hole + 1)
    {
        if (child + 1 < count && less(base[child], base[child + 1]))
            ++child;
        if (!less(value, base[child]))
            break;
        base[hole] = std::move(base[child]);
        hole = child;
    }
    base[hole] = std::move(value);
}

template <class T, class Less>
void HeapSort(T* first, T* last, Less& less)
{
    const long count = last - first;
    for (long i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count, less);
    for (long end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

template <class T, class Less>
void MedianToFirst(T* first, T* a, T* b, T* c, Less& less)
{
    if (less(*a, *b))
    {
        if (less(*b, *c))
            std::swap(*first, *b);
        else if (less(*a, *c))
            std::swap(*first, *c);
        else
            std::swap(*first, *a);
    }
    else if (less(*a, *c))
        std::swap(*first, *a);
    else if (less(*b, *c))
        std::swap(*first, *c);
    else
        std::swap(*first, *b);
}

template <class T, class Less>
void IntroSortLoop(T* first, T* last, long budget, Less& less)
{
    while (last - first > kInsertionLimit)
    {
        if (budget <= 0)
        {
            HeapSort(first, last, less);
            return;
        }
        budget = budget * 3 / 4;
        T* mid = first + (last - first) / 2;
        MedianToFirst(first, first + 1, mid, last - 1, less);
        // Hoare partition around the pivot in *first. The scans are bounded: a NaN distance
        // makes the orders inconsistent, and an unguarded scan would leave the range.
        T* lo = first + 1;
        T* hi = last;
        for (;;)
        {
            while (lo < last - 1 && less(*lo, *first))
                ++lo;
            --hi;
            while (hi > first && less(*first, *hi))
                --hi;
            if (!(lo < hi))
                break;
            std::swap(*lo, *hi);
            ++lo;
        }
        IntroSortLoop(lo, last, budget, less);
        last = lo;
    }
    InsertionSort(first, last, less);
}
} // namespace render_sort_detail

template <class T, class Less>
void IntroSort(T* first, T* last, Less less)
{
    if (last - first < 2)
        return;
    render_sort_detail::IntroSortLoop(first, last, long(last - first), less);
}

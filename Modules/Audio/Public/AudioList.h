#pragma once
// The intrusive doubly linked lists of the audio system: a node lives in the object it links,
// a list is a sentinel node, and the list never owns what it links.
template <typename T>
struct AudioList
{
    AudioList* prev = this;
    AudioList* next = this;
    T* owner = nullptr;

    AudioList() = default;
    explicit AudioList(T* o) : owner(o) {}
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    ~AudioList() { Unlink(); }

    bool IsLinked() const { return next != this; }
    bool IsEmpty() const { return next == this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Links this node at the end of `list` (moving it from the list it was in).
    void InsertBefore(AudioList& list)
    {
        Unlink();
        prev = list.prev;
        next = &list;
        list.prev->next = this;
        list.prev = this;
    }
    // Visits every owner; the visitor may unlink the node it is given.
    template <typename F>
    void ForEach(F&& visit)
    {
        for (AudioList* node = next; node != this;)
        {
            AudioList* following = node->next;
            visit(*node->owner);
            node = following;
        }
    }
    void Clear()
    {
        while (next != this)
            next->Unlink();
    }
};

// VqPtrList: the owned-pointer array behind every list of the component tree (header fields,
// addresses, mailboxes, parameters, encoded words, body parts). It grows by doubling from its
// initial capacity; insertion and removal shift the pointers above. A growth that cannot
// allocate leaves the list unchanged. Not thread-safe; owned by one component.
#pragma once

#include <cstring>
#include <new>

#include "message/VqException.h"

template <typename T>
class VqPtrList {
public:
    explicit VqPtrList(int initialCapacity) : initialCapacity_(initialCapacity) {}
    VqPtrList(const VqPtrList&) = delete;
    VqPtrList& operator=(const VqPtrList&) = delete;
    ~VqPtrList()
    {
        DeleteAll();
        delete[] items_;
    }

    int Count() const { return count_; }

    // Throws VqBoundsException unless 0 <= i < Count().
    T* At(int i) const
    {
        if (i < 0 || i >= count_)
            throw VqBoundsException();
        return items_[i];
    }

    // Takes ownership on success; returns false (and owns nothing) when memory runs out.
    bool Insert(int pos, T* item)
    {
        if (pos < 0)
            pos = 0;
        if (pos > count_)
            pos = count_;
        if (count_ == capacity_ && !Grow())
            return false;
        std::memmove(items_ + pos + 1, items_ + pos, sizeof(T*) * (count_ - pos));
        items_[pos] = item;
        ++count_;
        return true;
    }
    bool Append(T* item) { return Insert(count_, item); }

    // Returns the item, no longer owned. Throws VqBoundsException unless 0 <= i < Count().
    T* Remove(int i)
    {
        T* item = At(i);
        std::memmove(items_ + i, items_ + i + 1, sizeof(T*) * (count_ - i - 1));
        --count_;
        return item;
    }

    void DeleteAll()
    {
        for (int i = 0; i < count_; ++i)
            delete items_[i];
        count_ = 0;
    }

private:
    bool Grow()
    {
        const int capacity = capacity_ == 0 ? initialCapacity_ : capacity_ * 2;
        T** items = new (std::nothrow) T*[capacity];
        if (items == nullptr)
            return false;
        if (count_ > 0)
            std::memcpy(items, items_, sizeof(T*) * count_);
        delete[] items_;
        items_ = items;
        capacity_ = capacity;
        return true;
    }

    T** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int initialCapacity_;
};

// VqComponentList: the owned list behind every list of the component tree (header fields,
// addresses, mailboxes, parameters, encoded words, body parts). Items are owned; an item in the
// list has the list's owner as parent, an item taken out has none. The pointer array grows by
// doubling from its initial capacity, and a growth that cannot allocate leaves the list
// unchanged. Not thread-safe; used by its owner's thread.
#pragma once

#include <cstring>
#include <new>

#include "message/VqBlockPool.h"
#include "message/VqException.h"
#include "message/VqMessageComponent.h"

template <typename T>
class VqComponentList {
public:
    VqComponentList(VqMessageComponent* owner, int initialCapacity)
        : owner_(owner), initialCapacity_(initialCapacity) {}
    VqComponentList(const VqComponentList&) = delete;
    VqComponentList& operator=(const VqComponentList&) = delete;
    ~VqComponentList() {
        DeleteAll();
        VqBlockPool::Free(items_, sizeof(T*) * static_cast<std::size_t>(capacity_));
    }

    int Count() const { return count_; }

    // Throws VqBoundsException unless 0 <= i < Count().
    T& At(int i) const {
        if (i < 0 || i >= count_) throw VqBoundsException();
        return *items_[i];
    }

    // Takes ownership. Returns false when item is null or memory runs out (item is deleted).
    bool Insert(int pos, T* item) {
        if (item == nullptr) return false;
        if (count_ == capacity_ && !Grow()) {
            delete item;
            return false;
        }
        pos = pos < 0 ? 0 : (pos > count_ ? count_ : pos);
        std::memmove(items_ + pos + 1, items_ + pos,
                     sizeof(T*) * static_cast<std::size_t>(count_ - pos));
        items_[pos] = item;
        ++count_;
        item->SetParent(owner_);
        return true;
    }
    bool Append(T* item) { return Insert(count_, item); }

    // Returns the item, no longer owned and without parent. Throws VqBoundsException unless
    // 0 <= i < Count().
    T* Remove(int i) {
        T* item = &At(i);
        std::memmove(items_ + i, items_ + i + 1,
                     sizeof(T*) * static_cast<std::size_t>(count_ - i - 1));
        --count_;
        item->SetParent(nullptr);
        return item;
    }

    void DeleteAll() {
        for (int i = 0; i < count_; ++i) delete items_[i];
        count_ = 0;
    }

    // Replaces the items by deep copies of other's.
    void CopyFrom(const VqComponentList& other) {
        DeleteAll();
        for (int i = 0; i < other.count_; ++i) Append(static_cast<T*>(other.items_[i]->Clone()));
    }

    // Each item assembles and its text is appended to text, preceded by separator: before every
    // item when leading, else only between items.
    void AssembleInto(VqString& text, const char* separator, bool leading) const {
        for (int i = 0; i < count_; ++i) {
            items_[i]->Assemble();
            if (leading || i > 0) text.append(separator);
            text.append(items_[i]->AsString());
        }
    }

private:
    bool Grow() {
        const int capacity = capacity_ == 0 ? initialCapacity_ : capacity_ * 2;
        // The pointer array comes from the block pool like the components themselves.
        T** items = static_cast<T**>(
            VqBlockPool::Allocate(sizeof(T*) * static_cast<std::size_t>(capacity)));
        if (items == nullptr) return false;
        if (count_ > 0) std::memcpy(items, items_, sizeof(T*) * static_cast<std::size_t>(count_));
        VqBlockPool::Free(items_, sizeof(T*) * static_cast<std::size_t>(capacity_));
        items_ = items;
        capacity_ = capacity;
        return true;
    }

    VqMessageComponent* owner_;
    T** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int initialCapacity_;
};

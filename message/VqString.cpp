/*
 * Implements a copy-on-write byte string whose value is a window (start_, length_) into a
 * reference-counted buffer drawn from VqBlockPool. Every change funnels through Replace, which
 * edits the bytes in place when this string alone holds a buffer big enough, and otherwise builds
 * a new buffer and releases the old one; CopyOnWrite does the same for reserve and c_str. Empty
 * results return to the static emptyBuffer_ without allocating. Allocation failures are not
 * thrown: Replace then leaves the string as it was, while CopyOnWrite leaves it empty. The
 * relational operators order bytes as signed, compare goes through strncmp, and CompareNoCase
 * lowercases through VqCharClass.
 */
#include "message/VqString.h"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>

#include "message/VqBlockPool.h"
#include "message/VqCharClass.h"

namespace {

using size_type = VqString::size_type;

// Value read for positions past the end, and the source whenever a string is made empty.
const char kEmpty[1] = {0};

// The one allocation rule: 16 bytes doubled until at least n. The buffer record and its bytes
// are one allocation (the bytes follow the record). Returns null when the allocation fails.
VqStringBuffer* NewBuffer(std::uint64_t n) {
    // For example n of 17 gives 32 bytes and n of 16 gives 16; size is 64-bit, so the doubling
    // cannot wrap before the limit check below.
    std::uint64_t size = 16;
    while (size < n) size *= 2;
    // Sizes above 2^31 bytes are refused, so any value needing more than that cannot get a buffer.
    if (size > 0x80000000ull) return nullptr;
    // Record and bytes come from one pool block; FreeBuffer must hand back exactly this size,
    // which it recomputes from buf->size.
    void* memory = VqBlockPool::Allocate(sizeof(VqStringBuffer) + static_cast<std::size_t>(size));
    if (memory == nullptr) return nullptr;
    // Placement new builds the record at the front of the block; the bytes start right after it.
    auto* buf = new (memory) VqStringBuffer;
    buf->size = static_cast<size_type>(size);
    buf->data = reinterpret_cast<char*>(buf + 1);
    buf->refCount.store(1, std::memory_order_relaxed);
    buf->data[0] = 0;
    return buf;
}

// The 16 zero bytes behind emptyBuffer_; they are only read, since a string on emptyBuffer_ counts
// as shared and copies before writing.
char emptyBytes[16] = {};

bool IsShared(const VqStringBuffer* buf) {
    // A null buffer is not shared, so callers still test for null before writing into it.
    return buf != nullptr && buf->refCount.load(std::memory_order_acquire) >= 2;
}

size_type Clamp(size_type value, size_type limit) {
    return value < limit ? value : limit;
}

std::string_view View(const VqString& s) {
    return {s.data(), s.length()};
}

size_type Len(const char* s) {
    return s == nullptr ? 0 : static_cast<size_type>(std::strlen(s));
}

// Membership table for the find_*_of family: one scan of the set, one lookup per byte.
struct ByteSet {
    bool member[256] = {};
    ByteSet(const char* s, size_type n) {
        for (size_type i = 0; i < n; ++i) member[static_cast<unsigned char>(s[i])] = true;
    }
    bool Has(char c) const { return member[static_cast<unsigned char>(c)]; }
};

// The first (last) position from pos whose byte is (is not) in the set s of n bytes.
size_type ScanForward(const char* p, size_type length, size_type pos, const char* s, size_type n,
                      bool inSet) {
    const ByteSet set(s, n);
    for (size_type i = pos; i < length; ++i)
        if (set.Has(p[i]) == inSet) return i;
    return VqString::npos;
}

size_type ScanBackward(const char* p, size_type length, size_type pos, const char* s, size_type n,
                       bool inSet) {
    const ByteSet set(s, n);
    // Starts at pos or the last byte, whichever is smaller, and walks down to 0; callers must
    // ensure length is not 0, since length - 1 would wrap.
    for (size_type i = Clamp(pos, length - 1);; --i) {
        if (set.Has(p[i]) == inSet) return i;
        if (i == 0) return VqString::npos;
    }
}

}  // namespace

// The buffer every empty string starts with. It is never changed and never freed, so its
// references are not counted; its count stays at 2, so it always counts as shared and a string
// that changes takes a buffer of its own first. Its 16 bytes give an empty string the capacity
// of a fresh buffer (15), so sharing it is invisible to callers and saves an allocation for
// each empty string.
constinit VqStringBuffer VqString::emptyBuffer_{16, emptyBytes, {2}};

void VqString::FreeBuffer(VqStringBuffer* buf) {
    // The size is read before the destructor runs; it matches the block size NewBuffer requested.
    const std::size_t size = sizeof(VqStringBuffer) + buf->size;
    buf->~VqStringBuffer();
    VqBlockPool::Free(buf, size);
}

VqString::VqString(const char* s) : VqString() {
    // Delegates to the default constructor so Replace starts from the empty value; a null s gives
    // an empty string through Len.
    Replace(0, 0, s, Len(s), false, 0);
}

VqString::VqString(const char* s, size_type n) : VqString() {
    Replace(0, 0, s, n, false, 0);
}

VqString::VqString(size_type n, char c) : VqString() {
    // kEmpty is only a non-null source; with fill set Replace writes n copies of c instead of
    // reading it.
    Replace(0, 0, kEmpty, n, true, c);
}

VqString& VqString::operator=(const char* s) {
    return assign(s);
}

VqString& VqString::assign(const char* s) {
    return assign(s, Len(s));
}

VqString& VqString::assign(const char* s, size_type n) {
    // Replaces the whole current value; when n is 0 the string goes back to emptyBuffer_.
    Replace(0, length_, s, n, false, 0);
    return *this;
}

VqString& VqString::assign(size_type n, char c) {
    Replace(0, length_, kEmpty, n, true, c);
    return *this;
}

VqString::size_type VqString::capacity() const {
    // One byte of every buffer is kept for the terminating NUL, so a 16-byte buffer reports 15.
    return buffer_ == nullptr ? 0 : buffer_->size - 1;
}

const char* VqString::c_str() {
    // A shared buffer, emptyBuffer_ included, is copied first, so the NUL written below cannot
    // change bytes other strings read; an empty string thus gets a 16-byte buffer of its own here.
    if (IsShared(buffer_)) CopyOnWrite(length_);
    // A null buffer, or one still shared because the copy failed and set the length to 0, yields
    // kEmpty.
    if (buffer_ == nullptr || IsShared(buffer_)) return kEmpty;
    // The window may end before the buffer's old NUL, as after Trim or a shrinking resize, so a
    // NUL is written just past it.
    buffer_->data[start_ + length_] = 0;
    return buffer_->data + start_;
}

const char& VqString::operator[](size_type pos) const {
    // Reading at or past the end yields a 0 byte instead of reading beyond the window.
    return pos < length_ ? data()[pos] : kEmpty[0];
}

const char& VqString::at(size_type pos) const {
    return (*this)[pos];
}

char& VqString::operator[](size_type pos) {
    // Makes the buffer this string's own, so writes through the returned reference reach only this
    // string.
    c_str();
    static char scratch = 0;
    // When that failed, one static byte used by all strings is returned, reset to 0 each time;
    // writes to it change no string.
    if (buffer_ == nullptr || IsShared(buffer_)) {
        scratch = 0;
        return scratch;
    }
    // A position at or past the end refers to the first byte, which for an empty string is its
    // NUL.
    return buffer_->data[start_ + (pos < length_ ? pos : 0)];
}

VqString::size_type VqString::copy(char* dest, size_type n, size_type pos) const {
    pos = Clamp(pos, length_);
    // A pos past the end copies nothing; no NUL is added to dest.
    size_type count = Clamp(n, length_ - pos);
    if (count > 0) std::memcpy(dest, data() + pos, count);
    return count;
}

VqString VqString::substr(size_type pos, size_type len) const {
    return VqString(*this, pos, len);
}

void VqString::swap(VqString& s) {
    // Swapping the three fields moves buffer ownership without touching any reference count.
    std::swap(buffer_, s.buffer_);
    std::swap(start_, s.start_);
    std::swap(length_, s.length_);
}

VqString& VqString::append(const VqString& s) {
    return append(s, 0, npos);
}

VqString& VqString::append(const VqString& s, size_type pos, size_type len) {
    // Appending is a replacement of zero bytes at the end, so all growth rules live in Replace.
    return replace(length_, 0, s, pos, len);
}

VqString& VqString::append(const char* s) {
    return append(s, Len(s));
}

VqString& VqString::append(const char* s, size_type n) {
    return replace(length_, 0, s, n);
}

VqString& VqString::append(size_type n, char c) {
    return replace(length_, 0, n, c);
}

VqString& VqString::operator+=(const VqString& s) {
    return append(s);
}

VqString& VqString::operator+=(const char* s) {
    return append(s);
}

VqString& VqString::operator+=(char c) {
    return append(1, c);
}

VqString& VqString::insert(size_type pos, const VqString& s) {
    return replace(pos, 0, s);
}

VqString& VqString::insert(size_type pos, const VqString& s, size_type pos2, size_type len2) {
    return replace(pos, 0, s, pos2, len2);
}

VqString& VqString::insert(size_type pos, const char* s) {
    return replace(pos, 0, s);
}

VqString& VqString::insert(size_type pos, const char* s, size_type n) {
    return replace(pos, 0, s, n);
}

VqString& VqString::insert(size_type pos, size_type n, char c) {
    return replace(pos, 0, n, c);
}

VqString& VqString::replace(size_type pos1, size_type len1, const VqString& s) {
    return replace(pos1, len1, s, 0, npos);
}

VqString& VqString::replace(size_type pos1, size_type len1, const VqString& s, size_type pos2,
                            size_type len2) {
    // A sharing copy keeps the source bytes alive and makes the buffer count as shared, so a
    // change of this string by its own bytes goes to a new buffer.
    const VqString keep(s);
    pos2 = Clamp(pos2, keep.length_);
    len2 = Clamp(len2, keep.length_ - pos2);
    Replace(pos1, len1, keep.data() + pos2, len2, false, 0);
    return *this;
}

VqString& VqString::replace(size_type pos1, size_type len1, const char* s) {
    return replace(pos1, len1, s, Len(s));
}

VqString& VqString::replace(size_type pos1, size_type len1, const char* s, size_type n) {
    Replace(pos1, len1, s, n, false, 0);
    return *this;
}

VqString& VqString::replace(size_type pos1, size_type len1, size_type n, char c) {
    Replace(pos1, len1, kEmpty, n, true, c);
    return *this;
}

VqString& VqString::erase(size_type pos, size_type len) {
    // Removes len bytes with no source; removing everything makes the string empty through
    // MakeEmpty.
    Replace(pos, len, kEmpty, 0, false, 0);
    return *this;
}

void VqString::clear() {
    // Always ends on emptyBuffer_, releasing any buffer, since the new length is 0.
    assign("");
}

void VqString::resize(size_type n, char c) {
    // Shrinking only shortens the window: no bytes are written and a shared buffer stays shared;
    // c_str later writes the NUL.
    if (n <= length_) {
        length_ = n;
        return;
    }
    append(n - length_, c);
}

void VqString::reserve(size_type n) {
    // Nothing to do when this string owns a buffer with room for n bytes plus the NUL, e.g.
    // reserve(31) on a 32-byte buffer; reserve(32) copies into 64 bytes.
    if (buffer_ != nullptr && !IsShared(buffer_) && n < buffer_->size) return;
    // Otherwise the bytes move to a new buffer of at least n, never below the current length; this
    // also unshares a shared buffer even for a small n.
    CopyOnWrite(n > length_ ? n : length_);
}

void VqString::ConvertToLowerCase() {
    // c_str leaves the buffer unshared, so writing through the cast pointer changes only this
    // string; getting kEmpty back means the copy failed.
    char* p = const_cast<char*>(c_str());
    if (p == kEmpty) return;
    for (size_type i = 0; i < length_; ++i) p[i] = VqCharClass::ToLower(p[i]);
}

void VqString::ConvertToUpperCase() {
    char* p = const_cast<char*>(c_str());
    if (p == kEmpty) return;
    for (size_type i = 0; i < length_; ++i) p[i] = VqCharClass::ToUpper(p[i]);
}

void VqString::Trim() {
    const char* p = data();
    size_type first = 0;
    size_type last = length_;
    while (first < last && VqCharClass::IsSpace(p[first])) ++first;
    while (last > first && VqCharClass::IsSpace(p[last - 1])) --last;
    // An empty or all-blank value returns to emptyBuffer_.
    if (first == last) {
        assign("");
        return;
    }
    // Trimming moves the window: no bytes move or get copied, and a shared buffer stays shared.
    // For "  ab " start_ grows by 2 and the length becomes 2.
    start_ += first;
    length_ = last - first;
}

VqString::size_type VqString::find(const VqString& s, size_type pos) const {
    return find(s.data(), pos, s.length_);
}

VqString::size_type VqString::find(const char* s, size_type pos) const {
    return find(s, pos, Len(s));
}

VqString::size_type VqString::find(const char* s, size_type pos, size_type n) const {
    // An empty pattern matches at pos itself, for any pos up to the length.
    if (n == 0) return pos <= length_ ? pos : npos;
    // Rules out patterns that cannot fit after pos, e.g. length 5, n 2, pos 4 gives npos, and
    // keeps pos inside the view for string_view::find.
    if (n > length_ || pos > length_ - n) return npos;
    const std::string_view::size_type at = View(*this).find(std::string_view(s, n), pos);
    return at == std::string_view::npos ? npos : static_cast<size_type>(at);
}

VqString::size_type VqString::find(char c, size_type pos) const {
    if (pos >= length_) return npos;
    const void* hit = std::memchr(data() + pos, c, length_ - pos);
    return hit == nullptr ? npos : static_cast<size_type>(static_cast<const char*>(hit) - data());
}

VqString::size_type VqString::rfind(const VqString& s, size_type pos) const {
    return rfind(s.data(), pos, s.length_);
}

VqString::size_type VqString::rfind(const char* s, size_type pos) const {
    return rfind(s, pos, Len(s));
}

VqString::size_type VqString::rfind(const char* s, size_type pos, size_type n) const {
    // A pattern longer than the value never matches; an empty one matches at pos clamped to the
    // length.
    if (n > length_) return npos;
    // The last start where n bytes still fit bounds the search; for "abcab" and "ab" with npos it
    // begins at 3 and matches there.
    size_type at = Clamp(pos, length_ - n);
    if (n == 0) return at;
    const char* p = data();
    for (;;) {
        if (std::memcmp(p + at, s, n) == 0) return at;
        if (at == 0) return npos;
        --at;
    }
}

VqString::size_type VqString::rfind(char c, size_type pos) const {
    if (length_ == 0) return npos;
    const char* p = data();
    // Starts at pos or the last byte, the smaller, and steps down to 0.
    for (size_type at = Clamp(pos, length_ - 1);; --at) {
        if (p[at] == c) return at;
        if (at == 0) return npos;
    }
}

VqString::size_type VqString::find_first_of(const VqString& s, size_type pos) const {
    return find_first_of(s.data(), pos, s.length_);
}

VqString::size_type VqString::find_first_of(const char* s, size_type pos) const {
    return find_first_of(s, pos, Len(s));
}

VqString::size_type VqString::find_first_of(const char* s, size_type pos, size_type n) const {
    if (pos >= length_) return npos;
    // With an empty set the result is pos itself; a pos at or past the end has already given npos.
    if (n == 0) return pos;
    return ScanForward(data(), length_, pos, s, n, true);
}

VqString::size_type VqString::find_last_of(const VqString& s, size_type pos) const {
    return find_last_of(s.data(), pos, s.length_);
}

VqString::size_type VqString::find_last_of(const char* s, size_type pos) const {
    return find_last_of(s, pos, Len(s));
}

VqString::size_type VqString::find_last_of(const char* s, size_type pos, size_type n) const {
    // An empty value or set gives npos; ScanBackward relies on the nonzero length checked here.
    if (length_ == 0 || n == 0) return npos;
    return ScanBackward(data(), length_, pos, s, n, true);
}

VqString::size_type VqString::find_first_not_of(const VqString& s, size_type pos) const {
    return find_first_not_of(s.data(), pos, s.length_);
}

VqString::size_type VqString::find_first_not_of(const char* s, size_type pos) const {
    return find_first_not_of(s, pos, Len(s));
}

VqString::size_type VqString::find_first_not_of(const char* s, size_type pos, size_type n) const {
    // An empty set gives npos, as does a pos at or past the end.
    if (pos >= length_ || n == 0) return npos;
    return ScanForward(data(), length_, pos, s, n, false);
}

VqString::size_type VqString::find_last_not_of(const VqString& s, size_type pos) const {
    return find_last_not_of(s.data(), pos, s.length_);
}

VqString::size_type VqString::find_last_not_of(const char* s, size_type pos) const {
    return find_last_not_of(s, pos, Len(s));
}

VqString::size_type VqString::find_last_not_of(const char* s, size_type pos, size_type n) const {
    if (length_ == 0 || n == 0) return npos;
    return ScanBackward(data(), length_, pos, s, n, false);
}

namespace {

int CompareBytes(const char* a, size_type la, const char* b, size_type lb) {
    const size_type n = la < lb ? la : lb;
    // strncmp compares bytes as unsigned char; when the shared prefix is equal the shorter value
    // is smaller, so "ab" is below "abc".
    const int r = n == 0 ? 0 : std::strncmp(a, b, n);
    if (r != 0) return r;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

}  // namespace

int VqString::compare(const VqString& s) const {
    return CompareBytes(data(), length_, s.data(), s.length_);
}

int VqString::compare(size_type pos, size_type len, const VqString& s) const {
    return compare(pos, len, s, 0, npos);
}

int VqString::compare(size_type pos1, size_type len1, const VqString& s, size_type pos2,
                      size_type len2) const {
    pos1 = Clamp(pos1, length_);
    len1 = Clamp(len1, length_ - pos1);
    pos2 = Clamp(pos2, s.length_);
    len2 = Clamp(len2, s.length_ - pos2);
    return CompareBytes(data() + pos1, len1, s.data() + pos2, len2);
}

int VqString::compare(const char* s) const {
    return compare(0, length_, s);
}

int VqString::compare(size_type pos, size_type len, const char* s) const {
    pos = Clamp(pos, length_);
    len = Clamp(len, length_ - pos);
    // A null text counts as empty: equal to an empty range, below any other.
    if (s == nullptr) return len == 0 ? 0 : 1;
    return CompareBytes(data() + pos, len, s, Len(s));
}

const char* VqString::ClassName() const {
    return "VqString";
}

void VqString::PrintDebugInfo(std::ostream&) const {}

void VqString::CheckInvariants() const {}

void VqString::MakeEmpty() {
    // Emptying never allocates: the old buffer is released and the static one taken in its place.
    VqStringBuffer* fresh = &emptyBuffer_;
    Release(buffer_);
    buffer_ = fresh;
    start_ = 0;
    length_ = 0;
}

void VqString::CopyOnWrite(size_type room) {
    // Room bytes plus the NUL; callers pass at least the current length, since length_ bytes are
    // copied into it.
    VqStringBuffer* fresh = NewBuffer(static_cast<std::uint64_t>(room) + 1);
    if (fresh == nullptr) {
        // On failure the buffer is kept but the value becomes empty, so c_str and operator[] see a
        // zero-length window.
        length_ = 0;
        return;
    }
    // Only the window is copied, to the front, so start_ becomes 0 and bytes outside the window
    // are dropped.
    if (length_ > 0) std::memcpy(fresh->data, data(), length_);
    fresh->data[length_] = 0;
    Release(buffer_);
    buffer_ = fresh;
    start_ = 0;
}

// The single routine behind every change. A null source counts as zero bytes (the rest of the
// change, such as the removal of len1 bytes, still happens). A source inside this string's own
// buffer is copied through a new buffer, so it stays valid while the bytes move.
void VqString::Replace(size_type pos1, size_type len1, const char* src, size_type len2, bool fill,
                       char fillByte) {
    if (src == nullptr) len2 = 0;
    pos1 = Clamp(pos1, length_);
    len1 = Clamp(len1, length_ - pos1);
    // Caps the source so start_ plus the new length stays at most 0xFFFFFFFE; source bytes beyond
    // that are dropped.
    const std::uint64_t room = 0xFFFFFFFFull - 1 - start_ - (length_ - len1);
    if (len2 > room) len2 = static_cast<size_type>(room);
    const size_type newLength = length_ - len1 + len2;
    // A zero-length result releases the buffer and takes emptyBuffer_ instead of keeping bytes.
    if (newLength == 0) {
        MakeEmpty();
        return;
    }
    // Writes the new bytes: len2 copies of fillByte when fill is set, otherwise len2 bytes from
    // src.
    auto put = [&](char* dest) {
        if (len2 == 0) return;
        if (fill)
            std::memset(dest, fillByte, len2);
        else
            std::memmove(dest, src, len2);
    };
    // The whole allocation is tested, not just the window, since the in-place path may shift bytes
    // anywhere in the buffer, including trimmed-off ones a source could point into.
    const bool aliased =
        buffer_ != nullptr && !fill && src >= buffer_->data && src < buffer_->data + buffer_->size;
    // In place only when this string alone holds the buffer and the result plus its NUL fits in
    // it.
    if (buffer_ != nullptr && !aliased && !IsShared(buffer_) && newLength < buffer_->size) {
        char* d = buffer_->data;
        const size_type tail = length_ - pos1 - len1;
        // Shrinking: the new bytes go first, then the tail moves left; the new bytes never reach
        // the tail, which starts len1 bytes after pos1.
        if (len2 < len1) {
            put(d + start_ + pos1);
            std::memmove(d + start_ + pos1 + len2, d + start_ + pos1 + len1, tail);
            d[start_ + newLength] = 0;
        } else {
            // The result does not fit after start_, so the value must move toward the front.
            if (static_cast<std::uint64_t>(start_) + newLength >= buffer_->size) {
                const size_type grow = len2 - len1;
                // grow is the number of extra bytes; e.g. size 16, start_ 4, length 10, inserting
                // 3 at pos 2: 4 plus 13 exceeds 16, grow is 3, the 2 head bytes shift from 4 to 1
                // and the tail stays at 6 to 13.
                if (start_ < grow) {
                    // Not enough room after the value or before it: move it to the front.
                    std::memmove(d, d + start_, length_);
                    start_ = 0;
                } else {
                    // Grow into the room before the value; the tail stays where it is.
                    std::memmove(d + start_ - grow, d + start_, pos1);
                    start_ -= grow;
                    put(d + start_ + pos1);
                    d[start_ + newLength] = 0;
                    length_ = newLength;
                    return;
                }
            }
            // The tail moves before the new bytes are written, since they may land where the tail
            // was.
            std::memmove(d + start_ + pos1 + len2, d + start_ + pos1 + len1, tail);
            d[start_ + newLength] = 0;
            put(d + start_ + pos1);
        }
        length_ = newLength;
        return;
    }
    // Shared, aliased or too small: the result is built in a new buffer sized for it plus the NUL.
    VqStringBuffer* fresh = NewBuffer(static_cast<std::uint64_t>(newLength) + 1);
    // Allocation failure leaves the string unchanged.
    if (fresh == nullptr) return;
    const char* old = data();
    std::memcpy(fresh->data, old, pos1);
    put(fresh->data + pos1);
    std::memcpy(fresh->data + pos1 + len2, old + pos1 + len1, length_ - pos1 - len1);
    fresh->data[newLength] = 0;
    // The old buffer goes only after the copy, so an aliased source is still readable above.
    Release(buffer_);
    buffer_ = fresh;
    start_ = 0;
    length_ = newLength;
}

namespace {

// Signed 8-bit byte comparison, then the shorter is smaller.
int SignedCompare(const char* a, size_type la, const char* b, size_type lb) {
    const size_type n = la < lb ? la : lb;
    for (size_type i = 0; i < n; ++i) {
        // Signed: bytes 0x80 and up sort before ASCII, so the operators order such text
        // differently from compare, which goes through strncmp.
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

int Cmp(const VqString& a, const VqString& b) {
    return SignedCompare(a.data(), a.length(), b.data(), b.length());
}
int Cmp(const VqString& a, const char* b) {
    return SignedCompare(a.data(), a.length(), b, Len(b));
}
int Cmp(const char* a, const VqString& b) {
    return SignedCompare(a, Len(a), b.data(), b.length());
}

// Equal bytes are the common case (header names looked up by name): they skip the case mapping.
int NoCaseByte(char a, char b) {
    const auto x = static_cast<unsigned char>(VqCharClass::ToLower(a));
    const auto y = static_cast<unsigned char>(VqCharClass::ToLower(b));
    return x == y ? 0 : (x < y ? -1 : 1);
}

int NoCase(const char* a, size_type la, const char* b, size_type lb) {
    const size_type n = la < lb ? la : lb;
    for (size_type i = 0; i < n; ++i)
        if (a[i] != b[i])
            if (const int r = NoCaseByte(a[i], b[i]); r != 0) return r;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// NoCase against a NUL-terminated text, read in the same pass as the comparison (no strlen).
int NoCaseText(const char* a, size_type la, const char* b) {
    // A null text equals only an empty value.
    if (b == nullptr) return la == 0 ? 0 : 1;
    for (size_type i = 0; i < la; ++i) {
        // The text ended first, so this value is greater.
        if (b[i] == 0) return 1;
        if (a[i] != b[i])
            if (const int r = NoCaseByte(a[i], b[i]); r != 0) return r;
    }
    // After la bytes the text must end too; a longer text is greater, e.g. "ab" against "abc"
    // gives -1.
    return b[la] == 0 ? 0 : -1;
}

size_type AtMost(size_type len, size_type n) {
    return len < n ? len : n;
}

}  // namespace

bool operator==(const VqString& a, const VqString& b) {
    // Lengths first, then bytes; equality needs no ordering, so the signed comparison is skipped.
    return a.length() == b.length() && std::memcmp(a.data(), b.data(), a.length()) == 0;
}
bool operator==(const VqString& a, const char* b) {
    // Goes through the signed comparison; a null text equals an empty string.
    return Cmp(a, b) == 0;
}
bool operator==(const char* a, const VqString& b) {
    return Cmp(a, b) == 0;
}
bool operator!=(const VqString& a, const VqString& b) {
    return !(a == b);
}
bool operator!=(const VqString& a, const char* b) {
    return Cmp(a, b) != 0;
}
bool operator!=(const char* a, const VqString& b) {
    return Cmp(a, b) != 0;
}
bool operator<(const VqString& a, const VqString& b) {
    return Cmp(a, b) < 0;
}
bool operator<(const VqString& a, const char* b) {
    return Cmp(a, b) < 0;
}
bool operator<(const char* a, const VqString& b) {
    return Cmp(a, b) < 0;
}
bool operator>(const VqString& a, const VqString& b) {
    return Cmp(a, b) > 0;
}
bool operator>(const VqString& a, const char* b) {
    return Cmp(a, b) > 0;
}
bool operator>(const char* a, const VqString& b) {
    return Cmp(a, b) > 0;
}
bool operator<=(const VqString& a, const VqString& b) {
    return Cmp(a, b) <= 0;
}
bool operator<=(const VqString& a, const char* b) {
    return Cmp(a, b) <= 0;
}
bool operator<=(const char* a, const VqString& b) {
    return Cmp(a, b) <= 0;
}
bool operator>=(const VqString& a, const VqString& b) {
    return Cmp(a, b) >= 0;
}
bool operator>=(const VqString& a, const char* b) {
    return Cmp(a, b) >= 0;
}
bool operator>=(const char* a, const VqString& b) {
    return Cmp(a, b) >= 0;
}

VqString operator+(const VqString& a, const VqString& b) {
    return VqString(a).append(b);
}
VqString operator+(const VqString& a, const char* b) {
    return VqString(a).append(b);
}
VqString operator+(const char* a, const VqString& b) {
    return VqString(a).append(b);
}
VqString operator+(const VqString& a, char b) {
    return VqString(a).append(1, b);
}
VqString operator+(char a, const VqString& b) {
    return VqString(1, a).append(b);
}

int CompareNoCase(const VqString& a, const VqString& b) {
    return NoCase(a.data(), a.length(), b.data(), b.length());
}
int CompareNoCase(const VqString& a, const char* b) {
    return NoCaseText(a.data(), a.length(), b);
}
int CompareNoCase(const char* a, const VqString& b) {
    // Negated so the sign stays from a's side while NoCaseText takes the string first.
    return -NoCaseText(b.data(), b.length(), a);
}
// Reads exactly n bytes of each without stopping at a NUL; both must hold n bytes.
bool EqualsNoCaseBytes(const char* a, const char* b, VqString::size_type n) {
    for (VqString::size_type i = 0; i < n; ++i)
        if (a[i] != b[i] && VqCharClass::ToLower(a[i]) != VqCharClass::ToLower(b[i])) return false;
    return true;
}
int CompareNoCase(const VqString& a, const VqString& b, VqString::size_type n) {
    // Only the first n bytes of each take part: with n 3, "abcd" and "ABCx" compare equal.
    return NoCase(a.data(), AtMost(a.length(), n), b.data(), AtMost(b.length(), n));
}
int CompareNoCase(const VqString& a, const char* b, VqString::size_type n) {
    return NoCase(a.data(), AtMost(a.length(), n), b, AtMost(Len(b), n));
}
int CompareNoCase(const char* a, const VqString& b, VqString::size_type n) {
    return NoCase(a, AtMost(Len(a), n), b.data(), AtMost(b.length(), n));
}

std::ostream& operator<<(std::ostream& out, const VqString& s) {
    const char* p = s.data();
    // Byte by byte, so embedded NUL bytes are written too and no terminator is needed.
    for (VqString::size_type i = 0; i < s.length(); ++i) out.put(p[i]);
    return out;
}

std::istream& getline(std::istream& in, VqString& s, char delim) {
    // The delimiter is consumed and not stored; at end of input the stream's eof flag is left set
    // for the caller.
    s.clear();
    while (in.good()) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        if (static_cast<char>(c) == delim) break;
        // Bytes past max_size are still read but dropped, so the stream ends up after the
        // delimiter either way.
        if (s.length() < VqString::max_size()) s += static_cast<char>(c);
    }
    return in;
}

// VqString: the byte string of the message model and of the protocol clients.
//
// It holds arbitrary bytes (NULs included) and always knows its length. Copies and substrings
// share one reference-counted buffer and differ only in their start and length, so parsing a
// message makes many views of the one downloaded text without copying bytes; a string takes a
// private copy only when it is about to change a buffer it shares (copy on write). Empty
// strings all start out on one static, never-changed buffer of 16 bytes (capacity 15, as a
// fresh buffer), so making or emptying a string allocates nothing.
//
// A VqString object is not thread-safe. Only the reference count of the shared buffer changes
// atomically, so strings that share a buffer may live and die on different threads.
// VqString throws nothing: positions are clamped, reads past the end give the byte 0, and an
// allocation failure leaves the string unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

// The shared buffer record. Its bytes (a power of two of at least 16) follow it in the same
// allocation.
struct VqStringBuffer {
    std::uint32_t size;
    char* data;
    std::atomic<std::int32_t> refCount;
};

class VqString {
public:
    using size_type = std::uint32_t;
    static constexpr size_type npos = 0xFFFFFFFFu;
    static constexpr size_type max_size() { return 0xFFFFFFFEu; }

    VqString() : buffer_(&emptyBuffer_), start_(0), length_(0) {}
    VqString(const VqString& s, size_type pos = 0, size_type len = npos) : start_(0), length_(0) {
        pos = pos < s.length_ ? pos : s.length_;
        len = len < s.length_ - pos ? len : s.length_ - pos;
        if (len > 0 && s.buffer_ != nullptr) {
            buffer_ = s.buffer_;
            Acquire(buffer_);
            start_ = s.start_ + pos;
            length_ = len;
        } else {
            buffer_ = &emptyBuffer_;
        }
    }
    VqString(const char* s);  // NOLINT: implicit, as texts are used everywhere as strings
    VqString(const char* s, size_type n);
    VqString(size_type n, char c);
    virtual ~VqString() { Release(buffer_); }

    VqString& operator=(const VqString& s) {
        if (this != &s) assign(s, 0, npos);
        return *this;
    }
    VqString& operator=(const char* s);

    // Assigning another string shares its buffer; the other forms copy bytes.
    VqString& assign(const VqString& s, size_type pos = 0, size_type len = npos) {
        pos = pos < s.length_ ? pos : s.length_;
        len = len < s.length_ - pos ? len : s.length_ - pos;
        if (s.buffer_ != buffer_) {
            VqStringBuffer* old = buffer_;
            buffer_ = s.buffer_;
            Acquire(buffer_);
            Release(old);
        }
        start_ = s.start_ + pos;
        length_ = len;
        return *this;
    }
    VqString& assign(const char* s);
    VqString& assign(const char* s, size_type n);
    VqString& assign(size_type n, char c);

    size_type length() const { return length_; }
    size_type size() const { return length_; }
    bool empty() const { return length_ == 0; }
    size_type capacity() const;

    // The first byte; not NUL-terminated. Valid until the string changes.
    const char* data() const { return buffer_ == nullptr ? kNoText : buffer_->data + start_; }
    // Makes the string private when shared, writes a NUL after the value and returns it.
    const char* c_str();

    // Reading past the end gives a reference to a static NUL byte.
    const char& operator[](size_type pos) const;
    const char& at(size_type pos) const;
    // Makes the string private first; past the end it refers to the first byte.
    char& operator[](size_type pos);

    size_type copy(char* dest, size_type n, size_type pos = 0) const;
    VqString substr(size_type pos = 0, size_type len = npos) const;
    void swap(VqString& s);

    VqString& append(const VqString& s);
    VqString& append(const VqString& s, size_type pos, size_type len);
    VqString& append(const char* s);
    VqString& append(const char* s, size_type n);
    VqString& append(size_type n, char c);
    VqString& operator+=(const VqString& s);
    VqString& operator+=(const char* s);
    VqString& operator+=(char c);

    VqString& insert(size_type pos, const VqString& s);
    VqString& insert(size_type pos, const VqString& s, size_type pos2, size_type len2);
    VqString& insert(size_type pos, const char* s);
    VqString& insert(size_type pos, const char* s, size_type n);
    VqString& insert(size_type pos, size_type n, char c);

    VqString& replace(size_type pos1, size_type len1, const VqString& s);
    VqString& replace(size_type pos1, size_type len1, const VqString& s, size_type pos2,
                      size_type len2);
    VqString& replace(size_type pos1, size_type len1, const char* s);
    VqString& replace(size_type pos1, size_type len1, const char* s, size_type n);
    VqString& replace(size_type pos1, size_type len1, size_type n, char c);

    VqString& erase(size_type pos = 0, size_type len = npos);
    void clear();
    void resize(size_type n, char c = 0);
    void reserve(size_type n = 0);

    // ASCII-only case mapping, whatever the locale.
    void ConvertToLowerCase();
    void ConvertToUpperCase();
    // Drops leading and trailing TAB, LF, CR and SPACE without copying bytes.
    void Trim();

    size_type find(const VqString& s, size_type pos = 0) const;
    size_type find(const char* s, size_type pos = 0) const;
    size_type find(const char* s, size_type pos, size_type n) const;
    size_type find(char c, size_type pos = 0) const;
    size_type rfind(const VqString& s, size_type pos = npos) const;
    size_type rfind(const char* s, size_type pos = npos) const;
    size_type rfind(const char* s, size_type pos, size_type n) const;
    size_type rfind(char c, size_type pos = npos) const;
    size_type find_first_of(const VqString& s, size_type pos = 0) const;
    size_type find_first_of(const char* s, size_type pos = 0) const;
    size_type find_first_of(const char* s, size_type pos, size_type n) const;
    size_type find_last_of(const VqString& s, size_type pos = npos) const;
    size_type find_last_of(const char* s, size_type pos = npos) const;
    size_type find_last_of(const char* s, size_type pos, size_type n) const;
    size_type find_first_not_of(const VqString& s, size_type pos = 0) const;
    size_type find_first_not_of(const char* s, size_type pos = 0) const;
    size_type find_first_not_of(const char* s, size_type pos, size_type n) const;
    size_type find_last_not_of(const VqString& s, size_type pos = npos) const;
    size_type find_last_not_of(const char* s, size_type pos = npos) const;
    size_type find_last_not_of(const char* s, size_type pos, size_type n) const;

    // strncmp over the shorter length (so a NUL byte ends the comparison), then the shorter
    // string is the smaller. A null text gives 0 for a zero length, else 1.
    int compare(const VqString& s) const;
    int compare(size_type pos, size_type len, const VqString& s) const;
    int compare(size_type pos1, size_type len1, const VqString& s, size_type pos2,
                size_type len2) const;
    int compare(const char* s) const;
    int compare(size_type pos, size_type len, const char* s) const;

    virtual const char* ClassName() const;
    virtual void PrintDebugInfo(std::ostream& out) const;
    virtual void CheckInvariants() const;

private:
    // What data() points at without a buffer (only after an allocation failure).
    static constexpr char kNoText[1] = {0};

    // Copies, substrings and assignments only count references: kept inline, as parsing does
    // little else. The last release frees the buffer.
    static void Acquire(VqStringBuffer* buf) {
        if (buf != nullptr && buf != &emptyBuffer_)
            buf->refCount.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(VqStringBuffer* buf) {
        if (buf != nullptr && buf != &emptyBuffer_ &&
            buf->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeBuffer(buf);
    }
    static void FreeBuffer(VqStringBuffer* buf);
    // The one buffer every empty string starts with; its references are not counted.
    static VqStringBuffer emptyBuffer_;

    void Replace(size_type pos1, size_type len1, const char* src, size_type len2, bool fill,
                 char fillByte);
    void CopyOnWrite(size_type room);
    void MakeEmpty();

    VqStringBuffer* buffer_;
    size_type start_;
    size_type length_;
};

// Byte-wise comparison with bytes taken as signed 8-bit values, then the shorter is smaller.
// A null text counts as empty.
bool operator==(const VqString& a, const VqString& b);
bool operator==(const VqString& a, const char* b);
bool operator==(const char* a, const VqString& b);
bool operator!=(const VqString& a, const VqString& b);
bool operator!=(const VqString& a, const char* b);
bool operator!=(const char* a, const VqString& b);
bool operator<(const VqString& a, const VqString& b);
bool operator<(const VqString& a, const char* b);
bool operator<(const char* a, const VqString& b);
bool operator>(const VqString& a, const VqString& b);
bool operator>(const VqString& a, const char* b);
bool operator>(const char* a, const VqString& b);
bool operator<=(const VqString& a, const VqString& b);
bool operator<=(const VqString& a, const char* b);
bool operator<=(const char* a, const VqString& b);
bool operator>=(const VqString& a, const VqString& b);
bool operator>=(const VqString& a, const char* b);
bool operator>=(const char* a, const VqString& b);

VqString operator+(const VqString& a, const VqString& b);
VqString operator+(const VqString& a, const char* b);
VqString operator+(const char* a, const VqString& b);
VqString operator+(const VqString& a, char b);
VqString operator+(char a, const VqString& b);

// Case-insensitive (ASCII) comparison: -1, 0 or 1; on a common prefix the shorter is smaller.
// The n forms compare at most n bytes of each. Header-field names are matched with these.
int CompareNoCase(const VqString& a, const VqString& b);
int CompareNoCase(const VqString& a, const char* b);
int CompareNoCase(const char* a, const VqString& b);
int CompareNoCase(const VqString& a, const VqString& b, VqString::size_type n);
int CompareNoCase(const VqString& a, const char* b, VqString::size_type n);
int CompareNoCase(const char* a, const VqString& b, VqString::size_type n);

// Whether a is the n bytes at b, ignoring case (ASCII). Cheaper than CompareNoCase(a, b) == 0
// where only equality matters: the lengths are compared first.
// EqualsNoCaseBytes: whether the n bytes at a and at b are equal ignoring case.
bool EqualsNoCaseBytes(const char* a, const char* b, VqString::size_type n);
inline bool EqualsNoCase(const VqString& a, const char* b, VqString::size_type n) {
    // Bytes equal ignoring case also agree in all bits but 0x20: most names differ there at once.
    return a.length() == n && (n == 0 || ((a.data()[0] ^ b[0]) & ~0x20) == 0) &&
           EqualsNoCaseBytes(a.data(), b, n);
}
inline bool EqualsNoCase(const VqString& a, const VqString& b) {
    return EqualsNoCase(a, b.data(), b.length());
}

// Writes every byte, NULs included.
std::ostream& operator<<(std::ostream& out, const VqString& s);
// Clears s, then reads up to and including the delimiter (which is not stored). A CR before
// an LF is kept.
std::istream& getline(std::istream& in, VqString& s, char delim = '\n');

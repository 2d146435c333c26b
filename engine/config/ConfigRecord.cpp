/*
 * Turns a ConfigRecord into its 142628-byte little-endian image and back. ByteWriter and
 * ByteReader offer the same calls, and visitRecord drives either one through the fields in a
 * single fixed order, so encode and decode share one layout. Each Io keeps a running offset, and
 * the asserts in visitRecord check it at the end of each section. The rest of the file holds the
 * dialog's defaults and two readings of stored values that tolerate any bytes.
 */
#include "engine/config/ConfigRecord.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace {

// Writes the record's fields, in on-disk order, as little-endian bytes.
class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> out) : out_(out) {}

    void u8(std::uint8_t v) { out_[at_++] = v; }
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The conversion to unsigned wraps modulo 2^32, so -1 is written as FF FF FF FF.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f64(double v) {
        // bit_cast keeps the double's exact bit pattern, NaNs included, rather than converting its
        // value.
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>& v) {
        for (auto b : v) u8(b);
    }
    template <std::size_t N>
    void text(const FixedText<N>& v) {
        // Copies all N bytes, including whatever follows the terminating NUL, so the padding
        // round-trips unchanged.
        std::memcpy(out_.data() + at_, v.bytes.data(), N);
        at_ += N;
    }
    std::size_t offset() const { return at_; }

private:
    std::span<std::uint8_t> out_;
    std::size_t at_ = 0;
};

// Reads the fields back in the same order.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}

    void u8(std::uint8_t& v) { v = in_[at_++]; }
    void u32(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in_[at_++]) << (8 * i);
    }
    void i32(std::int32_t& v) {
        std::uint32_t u = 0;
        u32(u);
        // From C++20 this conversion wraps, so FF FF FF FF reads back as -1, matching i32 in
        // ByteWriter.
        v = static_cast<std::int32_t>(u);
    }
    void f64(double& v) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in_[at_++]) << (8 * i);
        v = std::bit_cast<double>(bits);
    }
    template <std::size_t N>
    void bytes(std::array<std::uint8_t, N>& v) {
        for (auto& b : v) u8(b);
    }
    template <std::size_t N>
    void text(FixedText<N>& v) {
        std::memcpy(v.bytes.data(), in_.data() + at_, N);
        at_ += N;
    }
    std::size_t offset() const { return at_; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

// The one list of fields and their order, shared by encode and decode. `Record` is const for
// the writer and mutable for the reader.
template <class Io, class Record>
void visitRecord(Io& io, Record& r) {
    // `auto&` binds to const members for the writer and to mutable ones for the reader, so one
    // body serves both directions.
    for (auto& d : r.distribution) {
        io.u8(d.checkFriendlyName);
        io.text(d.friendlyName);
        io.text(d.receivedEmail);
        io.text(d.recipient);
        io.text(d.alternateRecipient);
    }
    // 128 distribution slots of 517 bytes each give 66176.
    assert(io.offset() == 66176);
    for (auto& m : r.mailboxes) {
        io.u8(m.enabled);
        io.text(m.server);
        io.text(m.mailbox);
        io.text(m.password);
        io.text(m.recipient);
        io.text(m.alternateRecipient);
        io.u8(m.alignment1);
        io.u32(m.distributionMode);
        io.u8(m.deleteAfterDownload);
        io.bytes(m.alignment2);
        io.i32(m.maxSize);
    }
    // (141952 - 66176) / 128 gives 592 bytes per mailbox slot.
    assert(io.offset() == 141952);
    io.u32(r.connectionType);
    io.text(r.dialupEntry);
    io.text(r.dialupUser);
    io.text(r.dialupPassword);
    io.text(r.dialupDomain);
    io.text(r.smtpServer);
    // 4 bytes of connection type plus 260 + 128 + 128 + 64 + 64 of text give 648, ending at
    // 142600.
    assert(io.offset() == 142600);
    io.f64(r.checkInterval.value);
    io.i32(r.checkInterval.status);
    io.f64(r.retryInterval.value);
    io.i32(r.retryInterval.status);
    io.bytes(r.reserved);
    // Two intervals of 8 + 4 bytes and 4 reserved bytes add the last 28.
    assert(io.offset() == ConfigRecord::kSize);
}

}  // namespace

ConfigRecord ConfigRecord::defaults() {
    ConfigRecord record;
    record.connectionType = static_cast<std::uint32_t>(ConnectionType::DialUp);
    record.dialupEntry.assign("epage");
    record.dialupUser.assign("Default");
    record.smtpServer.assign("smtpserver");
    // 01:00:00 is stored as 1/24 of a day, and 00:30:00 as 1800/86400.
    record.checkInterval = ConfigTime::fromHms(1, 0, 0);
    record.retryInterval = ConfigTime::fromHms(0, 30, 0);
    return record;
}

void ConfigRecord::encode(std::span<std::uint8_t, kSize> out) const {
    ByteWriter writer(out);
    visitRecord(writer, *this);
}

void ConfigRecord::decode(std::span<const std::uint8_t, kSize> in) {
    ByteReader reader(in);
    visitRecord(reader, *this);
}

std::size_t ConfigRecord::distributionCount() const {
    std::size_t count = 0;
    while (count < kSlots && !distribution[count].receivedEmail.empty()) ++count;
    return count;
}

ConnectionType ConfigRecord::effectiveConnectionType() const {
    // Stored values 0..2 are the enumerators themselves; any larger value, such as 7, acts as
    // DialUp.
    return connectionType <= 2 ? static_cast<ConnectionType>(connectionType)
                               : ConnectionType::DialUp;
}

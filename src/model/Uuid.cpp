/*
 * Creates, reads, writes and hashes UUIDs, all working on the same 16 bytes in the order in which
 * they are written.
 */
#include "model/Uuid.h"

#include <cstring>
#include <mutex>
#include <random>

namespace zb {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hyphens of the 8-4-4-4-12 form.
bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

} // namespace

Uuid Uuid::random() {
    // One generator for the process, seeded once from the system's entropy source.
    static std::mutex lock;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid id;
    {
        // The engine's state is shared by all threads, so both draws happen under the lock; the
        // rest works on the local id.
        std::lock_guard guard(lock);
        const std::uint64_t a = engine();
        const std::uint64_t b = engine();
        std::memcpy(id.bytes_.data(), &a, 8);
        std::memcpy(id.bytes_.data() + 8, &b, 8);
    }
    // The upper half of byte 6 holds the version, 4, and the top two bits of byte 8 the variant:
    // AB becomes 4B, and FF becomes BF.
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);
    return id;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // Stays in bounds and never pairs a digit with a hyphen's neighbour, as each group has an
        // even number of digits; the last pair starts at 34.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return id;
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Counted in bytes here, not characters: byte 4 follows the eighth digit.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

} // namespace zb

std::size_t std::hash<zb::Uuid>::operator()(const zb::Uuid& id) const noexcept {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // Copied rather than cast, since the byte array need not be aligned for a 64-bit read.
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}

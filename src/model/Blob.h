#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace zb {

// An immutable byte payload (PNG data, extracted ghosts, cut-outs). Copies share the bytes, so
// copying a document that holds megabytes of images costs a few pointer copies. Two blobs are
// equal when their bytes are.
class Blob {
public:
    Blob() = default;
    explicit Blob(std::vector<std::uint8_t> bytes)
        : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

    const std::vector<std::uint8_t>& bytes() const {
        static const std::vector<std::uint8_t> none;
        return bytes_ ? *bytes_ : none;
    }
    const std::uint8_t* data() const { return bytes().data(); }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }

    friend bool operator==(const Blob& a, const Blob& b) {
        return a.bytes_ == b.bytes_ || a.bytes() == b.bytes();
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// Whether the bytes begin with the PNG file signature (portraits, ghost poses, pictures).
inline bool startsWithPngSignature(const Blob& png) {
    constexpr std::uint8_t signature[8]{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return png.size() >= sizeof signature && std::equal(signature, signature + sizeof signature, png.data());
}

} // namespace zb

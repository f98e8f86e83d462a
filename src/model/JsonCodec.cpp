#include "model/JsonCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zb::json {

namespace {

std::string message(const std::string& path, const std::string& reason) {
    return path.empty() ? reason : path + ": " + reason;
}

// The first `bytes` bytes of `text` or fewer, cut between UTF-8 characters (continuation bytes
// are 10xxxxxx).
std::string_view headOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The last `bytes` bytes of `text` or fewer, starting on a UTF-8 character.
std::string_view tailOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t start = text.size() - bytes;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

// `text` as a message holds it: whole when it fits `bytes`, else its head and "…".
std::string cut(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    return std::string(headOf(text, bytes)) + "…";
}

// A path that fits maxPathBytes; a longer one (a file nested deep under long keys) keeps its
// outer steps and its inner ones, which say where to look.
std::string boundedPath(std::string path) {
    if (path.size() <= maxPathBytes) return path;
    const std::size_t half = (maxPathBytes - 3) / 2;
    return std::string(headOf(path, half)) + "…" + std::string(tailOf(path, half));
}

// The parser quotes the token it stopped at ("last read: '…'", "number overflow parsing '…'"),
// which a file can make megabytes long: it is cut as any quoted text is.
std::string withShortToken(std::string what) {
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    if (open == std::string::npos || close <= open + 1 + maxQuotedBytes) return what;
    return what.substr(0, open + 1) +
           cut(std::string_view(what).substr(open + 1, close - open - 1), maxQuotedBytes) +
           what.substr(close);
}

const char* typeName(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "object";
    case Json::value_t::array:
        return "array";
    case Json::value_t::string:
        return "string";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "number";
    default:
        return "value";
    }
}

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each Base64 digit, -1 for any other byte.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Digits[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// What building a parsed value takes from the heap on this platform (64-bit glibc, libstdc++):
// malloc hands out blocks of the request plus an 8-byte header, rounded up to 16 bytes, of 32
// bytes at least.
constexpr std::size_t heapBlock(std::size_t bytes) {
    return std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t(15));
}

// A value lives in a slot of its list or of its member; what it holds beyond that is its own
// block (a string, a list, a member map) and, for a text longer than the string keeps inline,
// the text's own block. A member is a tree node: its colour and three links, its key and its value.
const std::size_t kSlot = sizeof(Json);
const std::size_t kStringBlock = heapBlock(sizeof(Json::string_t));
const std::size_t kListBlock = heapBlock(sizeof(Json::array_t));
const std::size_t kObjectBlock = heapBlock(sizeof(Json::object_t));
const std::size_t kMemberBlock = heapBlock(4 * sizeof(void*) + sizeof(Json::object_t::value_type));
const std::size_t kInlineText = Json::string_t().capacity();

std::size_t textBlock(std::size_t bytes) {
    return bytes > kInlineText ? heapBlock(bytes + 1) : 0;
}

// A list's items lie in one block that doubles as the list grows, from one item.
std::size_t itemsBlock(std::size_t capacity) {
    return capacity ? heapBlock(capacity * kSlot) : 0;
}

// Walks a text as the parse will, building nothing, and weighs what the parse would build as it
// goes: the parse's nesting, the items of one list and the heap the built tree holds at its peak
// (the list that grows holds its old block and its new one for a moment; the reader keeps one
// buffer as long as its longest token) are refused past their bounds at the place where the
// bound was met. It reads only the text's structure, at a few steps per byte, and checks nothing
// else: the parse that follows refuses what is not JSON. A string is weighed by its bytes as
// written, which escapes make no shorter than the text they stand for, so a text the parse reads
// weighs no less than what it builds, however it is malformed past that point.
class TextWeigher {
  public:
    // The tree may take `base`, and `perNumber` more for each number read, never more than
    // `ceiling`; `floor` whatever the text holds.
    TextWeigher(std::size_t base, std::size_t floor, int maxDepth, std::size_t perNumber = 0,
                std::size_t ceiling = std::numeric_limits<std::size_t>::max())
        : maxDepth_(maxDepth), base_(base), floor_(floor), perNumber_(perNumber),
          ceiling_(std::max(ceiling, floor)), maxHeap_(bound()) {}

    void walk(std::string_view text) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            switch (*p) {
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ':':
                ++p;
                break;
            case ',':
                expectKey_ = !frames_.empty() && !frames_.back().array;
                ++p;
                break;
            case '{':
                open(false);
                take(kObjectBlock);
                expectKey_ = true;
                ++p;
                break;
            case '[':
                open(true);
                take(kListBlock);
                expectKey_ = false;
                ++p;
                break;
            case '}':
            case ']':
                if (!frames_.empty()) frames_.pop_back();
                expectKey_ = false;
                ++p;
                break;
            case '"': {
                const char* close = closingQuote(p + 1, end);
                if (!close) return; // unterminated: the parse refuses it
                const std::string_view raw(p + 1, std::size_t(close - p - 1));
                read(raw.size());
                if (expectKey_) {
                    frames_.back().key = raw;
                    take(kMemberBlock + textBlock(raw.size()));
                    expectKey_ = false;
                } else {
                    element();
                    take(kStringBlock + textBlock(raw.size()));
                }
                p = close + 1;
                break;
            }
            default: {
                // A number, true, false or null: it lives in its slot.
                const char* token = p;
                while (p < end && !delimiter(*p))
                    ++p;
                if (p == token) ++p; // a byte JSON has no use for: the parse refuses it
                if (perNumber_ && (*token == '-' || (*token >= '0' && *token <= '9'))) {
                    ++numbers_;
                    maxHeap_ = bound();
                }
                read(std::size_t(p - token));
                element();
                expectKey_ = false;
                break;
            }
            }
        }
    }

    // What the built tree holds once the parse is done and its reader is gone.
    std::size_t built() const { return heap_ - tokenHeld_; }

  private:
    struct Frame {
        bool array = false;
        std::size_t items = 0;
        std::size_t capacity = 0;
        std::string_view key;
    };

    static bool delimiter(char c) {
        switch (c) {
        case ',':
        case ']':
        case '}':
        case ':':
        case '"':
        case '[':
        case '{':
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            return true;
        default:
            return false;
        }
    }

    // The quote that ends the string whose text starts at `p`: the first one after an even run
    // of backslashes.
    static const char* closingQuote(const char* p, const char* end) {
        while (p < end) {
            const auto* quote = static_cast<const char*>(std::memchr(p, '"', std::size_t(end - p)));
            if (!quote) return nullptr;
            std::size_t backslashes = 0;
            for (const char* b = quote; b > p && b[-1] == '\\'; --b)
                ++backslashes;
            if (backslashes % 2 == 0) return quote;
            p = quote + 1;
        }
        return nullptr;
    }

    void open(bool array) {
        element();
        if (frames_.size() >= static_cast<std::size_t>(maxDepth_))
            refuse("the JSON is nested more than " + std::to_string(maxDepth_) + " levels deep",
                   DecodeError::Kind::malformed);
        frames_.push_back({array, 0, 0, {}});
    }

    // One more value where the walk stands: in a list, one more item in its block.
    void element() {
        if (frames_.empty() || !frames_.back().array) return;
        Frame& list = frames_.back();
        if (++list.items > maxArrayItems)
            refuse("a list holds more than " + std::to_string(maxArrayItems) + " items",
                   DecodeError::Kind::tooLarge);
        if (list.items <= list.capacity) return;
        const std::size_t old = itemsBlock(list.capacity);
        list.capacity = std::max<std::size_t>(1, 2 * list.capacity);
        // The items move to the new block before the old one is given back.
        take(itemsBlock(list.capacity));
        heap_ -= old;
    }

    // The reader's token buffer grows as a string does, and is kept for the next token. It also
    // keeps the token's characters as read, quotes included, in a list of its own.
    void read(std::size_t tokenBytes) {
        if (tokenBytes <= tokenCapacity_) return;
        while (tokenCapacity_ < tokenBytes)
            tokenCapacity_ *= 2;
        const std::size_t held = textBlock(tokenCapacity_) + heapBlock(std::bit_ceil(tokenCapacity_ + 2));
        take(held);
        heap_ -= tokenHeld_;
        tokenHeld_ = held;
    }

    void take(std::size_t bytes) {
        heap_ += bytes;
        if (heap_ > maxHeap_)
            refuse("the file would take more than " + std::to_string(maxHeap_ / 1'000'000) +
                       " MB to hold once read",
                   DecodeError::Kind::tooLarge);
    }

    [[noreturn]] void refuse(const std::string& reason, DecodeError::Kind kind) const {
        std::string path;
        for (const Frame& f : frames_) {
            if (f.array) {
                if (f.items) {
                    path += '[';
                    path += std::to_string(f.items - 1);
                    path += ']';
                }
            } else if (!f.key.empty()) {
                if (!path.empty()) path += '.';
                path += cut(f.key, maxQuotedBytes);
            }
        }
        throw DecodeError::at(path, reason, kind);
    }

    std::size_t bound() const { return std::min(ceiling_, std::max(floor_, base_ + perNumber_ * numbers_)); }

    const int maxDepth_;
    const std::size_t base_;
    const std::size_t floor_;
    const std::size_t perNumber_;
    const std::size_t ceiling_;
    std::size_t numbers_ = 0;
    std::size_t maxHeap_;
    std::size_t heap_ = 0;
    std::size_t tokenCapacity_ = kInlineText;
    std::size_t tokenHeld_ = 0;
    bool expectKey_ = false;
    std::vector<Frame> frames_;
};

std::string withoutExceptionId(std::string what) {
    // nlohmann prefixes its messages with "[json.exception.parse_error.101] "; drop that.
    if (const auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string::npos)
        what.erase(0, close + 2);
    return what;
}

} // namespace

DecodeError DecodeError::at(std::string path, std::string reason, Kind kind) {
    path = boundedPath(std::move(path));
    // "…" takes three bytes; the path takes two more before the reason.
    reason = cut(
        reason, std::max<std::size_t>(160, maxMessageBytes - 5 - std::min(path.size(), maxMessageBytes - 5)));
    DecodeError e(message(path, reason));
    e.path_ = std::move(path);
    e.reason_ = std::move(reason);
    e.kind_ = kind;
    return e;
}

DecodeError DecodeError::within(std::string_view step) const {
    std::string path(step);
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return at(std::move(path), reason_, kind_);
}

std::string excerpt(std::string_view text) {
    std::string quoted(1, '"');
    quoted += cut(text, maxQuotedBytes);
    quoted += '"';
    return quoted;
}

namespace {

Json boundedParse(std::string_view text, TextWeigher& weigher) {
    // Weighed first, so that nothing is built of a text that is refused; then parsed plainly.
    weigher.walk(text);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw DecodeError::at("", "not valid JSON: " + withShortToken(withoutExceptionId(e.what())));
    }
}

} // namespace

Json parse(std::string_view text, int maxDepth) {
    TextWeigher weigher(heapPerTextByte * text.size(), heapFloor, maxDepth, heapPerNumber,
                        heapCeilingPerTextByte * text.size());
    return boundedParse(text, weigher);
}

Json parseCompact(std::string_view text) {
    TextWeigher weigher(heapPerCompactByte * text.size(), heapFloor, maxParseDepth);
    return boundedParse(text, weigher);
}

std::size_t weigh(std::string_view text) {
    TextWeigher weigher(std::numeric_limits<std::size_t>::max(), 0, std::numeric_limits<int>::max());
    weigher.walk(text);
    return weigher.built();
}

std::string dump(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::strict);
}

std::string dumpCompact(const Json& value) {
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        throw EncodeError(e.what());
    }
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kBase64Digits[(n >> 18) & 63]);
        out.push_back(kBase64Digits[(n >> 12) & 63]);
        out.push_back(kBase64Digits[(n >> 6) & 63]);
        out.push_back(kBase64Digits[n & 63]);
    }
    if (i < bytes.size()) {
        std::uint32_t n = bytes[i] << 16;
        if (i + 1 < bytes.size()) n |= bytes[i + 1] << 8;
        out.push_back(kBase64Digits[(n >> 18) & 63]);
        out.push_back(kBase64Digits[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kBase64Digits[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    if (text.empty()) return out;
    // Portraits and cut-outs make up most of a library or project file: every quad but the
    // last (the only one that may carry padding) is decoded through a table, straight into
    // the result.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* o = out.data();
    const std::size_t last = text.size() - 4;
    for (std::size_t i = 0; i < last; i += 4, o += 3) {
        const int a = kBase64Values[in[i]], b = kBase64Values[in[i + 1]];
        const int c = kBase64Values[in[i + 2]], d = kBase64Values[in[i + 3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t n =
            (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        o[0] = static_cast<std::uint8_t>(n >> 16);
        o[1] = static_cast<std::uint8_t>(n >> 8);
        o[2] = static_cast<std::uint8_t>(n);
    }
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = text[last + k];
        if (c == '=' && k >= 2) {
            v[k] = 0;
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt; // data after padding
        v[k] = kBase64Values[static_cast<unsigned char>(c)];
        if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    *o++ = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) *o++ = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) *o++ = static_cast<std::uint8_t>(n);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

void wrongType(const Json& j, std::string_view expected) {
    throw DecodeError::at("", "expected " + std::string(expected) + ", found " + typeName(j));
}

void decodeValue(const Json& j, bool& out) {
    if (!j.is_boolean()) wrongType(j, "true or false");
    out = j.get<bool>();
}

void decodeValue(const Json& j, std::int64_t& out) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        out = j.get<std::int64_t>();
    } else if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError::at("", "integer " + std::to_string(v) + " is too large");
        out = static_cast<std::int64_t>(v);
    } else {
        wrongType(j, "integer");
    }
}

void decodeValue(const Json& j, std::int32_t& out) {
    std::int64_t wide = 0;
    decodeValue(j, wide);
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        throw DecodeError::at("", "integer " + std::to_string(wide) + " is out of range");
    out = static_cast<std::int32_t>(wide);
}

void decodeValue(const Json& j, double& out) {
    if (!j.is_number()) wrongType(j, "number");
    out = j.get<double>();
    if (!std::isfinite(out)) throw DecodeError::at("", "number is not finite");
}

void decodeValue(const Json& j, std::string& out) {
    if (!j.is_string()) wrongType(j, "string");
    const auto& text = j.get_ref<const std::string&>();
    if (text.size() > maxTextBytes)
        throw DecodeError::at("",
                              "a text of " + std::to_string(text.size()) + " bytes is longer than the " +
                                  std::to_string(maxTextBytes) + " bytes a text may hold",
                              DecodeError::Kind::textTooLong);
    out = text;
}

void decodeValue(const Json& j, Uuid& out) {
    if (!j.is_string()) wrongType(j, "UUID string");
    const auto& text = j.get_ref<const std::string&>();
    const auto id = Uuid::fromString(text);
    if (!id) throw DecodeError::at("", excerpt(text) + " is not a UUID");
    out = *id;
}

void decodeValue(const Json& j, Blob& out) {
    if (!j.is_string()) wrongType(j, "Base64 string");
    auto bytes = base64Decode(j.get_ref<const std::string&>());
    if (!bytes) throw DecodeError::at("", "invalid Base64 data");
    out = Blob(std::move(*bytes));
}

Json encodeValue(bool v) {
    return Json(v);
}
Json encodeValue(std::int64_t v) {
    return Json(v);
}
Json encodeValue(std::int32_t v) {
    return Json(v);
}
Json encodeValue(double v) {
    if (!std::isfinite(v)) throw EncodeError("a non-finite number cannot be written to the project file");
    return Json(v);
}
Json encodeValue(const std::string& v) {
    return Json(v);
}
Json encodeValue(const Uuid& v) {
    return Json(v.toString());
}
Json encodeValue(const Blob& v) {
    return Json(base64Encode(v.bytes()));
}

Reader::Reader(const Json& object, std::string_view recordName) : object_(object), recordName_(recordName) {
    if (!object_.is_object()) wrongType(object_, "object (" + std::string(recordName) + ")");
    for (const auto& [key, value] : object_.get_ref<const Json::object_t&>()) {
        const unsigned f = fingerprint(key);
        present_[f / 64] |= std::uint64_t{1} << (f % 64);
    }
}

} // namespace zb::json

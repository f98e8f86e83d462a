#pragma once

// The rules every document record follows when it is written to and read from JSON:
// required keys must be present; optional keys are written only when set and read back as
// absent; a wrong JSON type, a bad UUID or Base64 text, or an enumeration string that names no
// case fails the whole document; unknown keys are ignored; doubles accept integers; an optional
// key holding null reads as absent.
// Included by the .cpp files that implement the records' toJson/fromJson.

#include "model/Blob.h"
#include "model/DocumentList.h"
#include "model/EnumStrings.h"
#include "model/JsonFwd.h"
#include "model/SharedVector.h"
#include "model/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zb::json {

// The longest text one field of a document holds, in bytes. Far above any real name, caption
// or path (a caption is drawn up to 1,000 characters, a preset's text holds 4,096, a Linux path
// 4,096 bytes), and low enough that a file cannot make the window lay out, draw or print
// megabytes of one name.
inline constexpr std::size_t maxTextBytes = 65'536;

// What a refusal quotes of a document is bounded, so that no file can make the window lay out or
// a tool print megabytes of its text: a quoted text or a key in a path shows its first
// maxQuotedBytes bytes, a path at most maxPathBytes (as deep as the parse nests, in lists), and
// the whole message at most maxMessageBytes.
inline constexpr std::size_t maxQuotedBytes = 40;
inline constexpr std::size_t maxPathBytes = 400;
inline constexpr std::size_t maxMessageBytes = 600;

// A document that cannot be read. The message names where in the document the fault lies,
// e.g. `segments[2].graphics[0].kind: unknown value "Video"`.
class DecodeError : public std::runtime_error {
  public:
    // A text beyond maxTextBytes and a file beyond the parse's bounds are told apart, so that
    // the window can name the field and the limit in the display language.
    enum class Kind { malformed, textTooLong, tooLarge };

    explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    Kind kind() const { return kind_; }
    static DecodeError at(std::string path, std::string reason, Kind kind = Kind::malformed);
    DecodeError within(std::string_view step) const; // the same fault, one level further out

  private:
    std::string path_;
    std::string reason_;
    Kind kind_ = Kind::malformed;
};

// Non-finite numbers have no JSON form; validation keeps them out of saved documents.
class EncodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bounds of every parse, far above any real document (a ninety-minute track sampled at
// 60 fps holds 324,000 samples; a project of 300 clips and 1,000 materials about 100,000
// values), so that what a text builds costs a small multiple of its size: a list holds at most
// maxArrayItems items, and the parsed tree at most heapPerTextByte bytes of heap for each byte
// of its text and heapPerNumber more for each number in it, never more than
// heapCeilingPerTextByte for each byte, beyond a floor that covers every small payload. A value
// is weighed by what it takes once built: its slot, and the blocks of a string's text, of a
// list's items and of an object's members.
//
// What makes a real document heavy for its bytes is its numbers, each in a member of a record.
// Written compact, the densest records take, at the moment their list's block doubles, 22 times
// their bytes for points ({"x":0,"y":0}) and 17 for track samples ({"foot":{"x":0,"y":0},
// "frame":0}): 103 and 110 bytes for each number beyond seven for each byte. Texts, keys and
// empty lists or objects in the millions are in no record and earn nothing, and a list of
// one-number objects ({"a":1}) would need 152: so each number earns 112, and whatever a text
// holds its tree takes at most 24 times its bytes.
inline constexpr std::size_t maxArrayItems = 2'000'000;
inline constexpr std::size_t heapPerTextByte = 7;
inline constexpr std::size_t heapPerNumber = 112;
inline constexpr std::size_t heapCeilingPerTextByte = 24;
inline constexpr std::size_t heapFloor = 64'000'000;
// Clipboard payloads are written compact and limited in size before they are parsed: a payload
// of points, the densest text the program writes, takes some 20 times its size once parsed.
inline constexpr std::size_t heapPerCompactByte = 24;

// How deep a parsed text may nest by default.
inline constexpr int maxParseDepth = 128;

// Parses text as JSON, in time linear in its length. Refuses, at the place where it happens,
// nesting deeper than maxDepth (so a hostile file cannot exhaust the stack of the recursive
// record decoders), a list of more than maxArrayItems items and a tree heavier than
// heapPerTextByte for each byte of the text and heapPerNumber for each number read so far (at
// most heapCeilingPerTextByte for each byte; heapFloor in any case), before building anything.
Json parse(std::string_view text, int maxDepth = maxParseDepth);
// The same for a compact payload of the clipboard, whose tree may take heapPerCompactByte for
// each byte (heapFloor in any case).
Json parseCompact(std::string_view text);
// The heap the tree parsed from `text` (valid JSON) holds, as the parse weighs it.
std::size_t weigh(std::string_view text);
// The canonical written form: pretty (two spaces), keys sorted.
std::string dump(const Json& value);
// The compact form of clipboard payloads. Throws EncodeError for text that is not UTF-8.
std::string dumpCompact(const Json& value);

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// ---- value codecs ---------------------------------------------------------------------------

[[noreturn]] void wrongType(const Json& j, std::string_view expected);

void decodeValue(const Json& j, bool& out);
void decodeValue(const Json& j, std::int64_t& out);
void decodeValue(const Json& j, std::int32_t& out);
void decodeValue(const Json& j, double& out);
void decodeValue(const Json& j, std::string& out);
void decodeValue(const Json& j, Uuid& out);
void decodeValue(const Json& j, Blob& out);

Json encodeValue(bool v);
Json encodeValue(std::int64_t v);
Json encodeValue(std::int32_t v);
Json encodeValue(double v);
Json encodeValue(const std::string& v);
Json encodeValue(const Uuid& v);
Json encodeValue(const Blob& v);

// A text from a document as a message quotes it: its first maxQuotedBytes bytes, cut between
// characters.
std::string excerpt(std::string_view text);

template <DocumentEnum E> void decodeValue(const Json& j, E& out) {
    if (!j.is_string()) wrongType(j, "string");
    const auto& raw = j.get_ref<const std::string&>();
    const auto value = enumFromRaw<E>(raw);
    if (!value) throw DecodeError::at("", "unknown value " + excerpt(raw));
    out = *value;
}

template <DocumentEnum E> Json encodeValue(E v) {
    return Json(std::string(rawValue(v)));
}

// Records: found by argument-dependent lookup of fromJson/toJson in the record's namespace.
template <class T>
requires requires(const Json& j, T& v) {
    fromJson(j, v);
}
void decodeValue(const Json& j, T& out) {
    fromJson(j, out);
}

template <class T>
requires requires(Json& j, const T& v) {
    toJson(j, v);
}
Json encodeValue(const T& v) {
    Json out;
    toJson(out, v);
    return out;
}

template <class T> void decodeValue(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) wrongType(j, "array");
    std::vector<T> result;
    result.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        try {
            decodeValue(j[i], result.emplace_back());
        } catch (const DecodeError& e) {
            throw e.within("[" + std::to_string(i) + "]");
        }
    }
    out = std::move(result);
}

template <class T> Json encodeValue(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& element : v)
        out.push_back(encodeValue(element));
    return out;
}

// The document's lists and shared lists are written and read as the arrays they hold.
template <class T> void decodeValue(const Json& j, DocumentList<T>& out) {
    std::vector<T> values;
    decodeValue(j, values);
    out = DocumentList<T>(std::move(values));
}

template <class T> Json encodeValue(const DocumentList<T>& v) {
    Json out = Json::array();
    for (const auto& element : v)
        out.push_back(encodeValue(element));
    return out;
}

template <class T> void decodeValue(const Json& j, SharedVector<T>& out) {
    std::vector<T> values;
    decodeValue(j, values);
    out = SharedVector<T>(std::move(values));
}

template <class T> Json encodeValue(const SharedVector<T>& v) {
    return encodeValue(v.vector());
}

// ---- objects --------------------------------------------------------------------------------

// Reads the fields of one JSON object. Each failure is reported with the key's path.
//
// A record asks for every key it knows, and most of them are absent from a given object (a
// material sets a handful of its hundred optional fields), so the reader first checks a small
// set of fingerprints of the keys present and walks the object's tree only for a key that
// may be there.
class Reader {
  public:
    Reader(const Json& object, std::string_view recordName);

    template <class T> void required(const char* key, T& out) const {
        const Json* found = find(key);
        if (!found) throw DecodeError::at(key, "missing required key of " + std::string(recordName_));
        decodeAt(key, *found, out);
    }

    template <class T> void optional(const char* key, std::optional<T>& out) const {
        // A null value counts as absent, as it always has for files written by earlier versions.
        const Json* found = find(key);
        if (!found || found->is_null()) {
            out.reset();
            return;
        }
        T value{};
        decodeAt(key, *found, value);
        out = std::move(value);
    }

    bool has(const char* key) const { return find(key) != nullptr; }

  private:
    template <class T> static void decodeAt(const char* key, const Json& j, T& out) {
        try {
            decodeValue(j, out);
        } catch (const DecodeError& e) {
            throw e.within(key);
        }
    }

    static unsigned fingerprint(std::string_view key) {
        if (key.empty()) return 0;
        const auto c = [&](std::size_t i) { return static_cast<unsigned char>(key[i]); };
        const unsigned h = static_cast<unsigned>(key.size()) * 131u + c(0) * 31u + c(key.size() / 2) * 7u +
                           c(key.size() - 1);
        return (h * 0x9E3779B1u) >> 24; // 0 … 255
    }
    bool mayHave(std::string_view key) const {
        const unsigned f = fingerprint(key);
        return (present_[f / 64] >> (f % 64)) & 1u;
    }
    const Json* find(std::string_view key) const {
        if (!mayHave(key)) return nullptr;
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    const Json& object_;
    std::string_view recordName_;
    std::uint64_t present_[4] = {};
};

// Writes the fields of one JSON object: required fields always, optional ones only when set.
class Writer {
  public:
    explicit Writer(Json& out) : out_(out) { out_ = Json::object(); }

    template <class T> void required(const char* key, const T& value) { out_[key] = encodeValue(value); }

    template <class T> void optional(const char* key, const std::optional<T>& value) {
        if (value) out_[key] = encodeValue(*value);
    }

  private:
    Json& out_;
};

} // namespace zb::json

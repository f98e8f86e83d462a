/*
 * Turns the bytes of a clip request into a checked OrganizerHandoff and converts requests to and
 * from JSON. Decoding runs in a fixed order: the size limit, the JSON parse, the field reading,
 * then the rules on version and clip list. A request that breaks a rule is examined a second time,
 * only to word the refusal.
 */
#include "export/OrganizerHandoff.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <unordered_map>
#include <unordered_set>

namespace zb {

bool OrganizerHandoff::valid() const {
    if (version == 1) return true;
    // The order matters: `items` is tested for presence before it is dereferenced, and the size
    // limit bounds the id set built below.
    if (version != 2 || !items || items->empty() || items->size() > maxItems) return false;
    std::unordered_set<Uuid> ids;
    for (const auto& item : *items)
        if (!ids.insert(item.id).second) return false;
    return true;
}

std::vector<OrganizerHandoff::Item> OrganizerHandoff::itemList() const {
    if (items) return *items;
    // The request's own id becomes the clip's id, so a request without a list still yields exactly
    // one clip.
    return {Item{.id = id, .itemID = {}, .rowID = {}, .name = name, .projectPath = std::nullopt}};
}

RefusedBecause OrganizerHandoff::tooLarge() {
    static_assert(maxRequestBytes == 100'000, "the message states the limit");
    return RefusedBecause(L10n::text("依頼ファイルが大きすぎます（100,000 バイト未満まで）。"));
}

namespace {

// What makes a request that `valid` refuses invalid: the field, the value and the rule.
std::string invalidPart(const OrganizerHandoff& request) {
    if (request.version != 1 && request.version != 2)
        return "version: " + std::to_string(request.version) +
               L10n::choose("（読める依頼の版は 1 と 2 です）", " (this program reads requests of version 1 and 2)");
    // Reached only with version 2, as version 1 is always valid. A list that is too long is not
    // named here, because decode refuses it beforehand.
    if (!request.items || request.items->empty())
        return L10n::choose("items: ありません（版 2 の依頼はクリップを 1〜200 個挙げます）",
                            "items: none (a request of version 2 lists 1 to 200 clips)");
    // Maps each id to the index where it first appeared. With ids A, B, A, the emplace at index 2
    // fails and yields 0, so the message names items[2] and items[0].
    std::unordered_map<Uuid, std::size_t> first;
    for (std::size_t i = 0; i < request.items->size(); ++i) {
        const Uuid& id = (*request.items)[i].id;
        const auto [at, added] = first.emplace(id, i);
        if (added) continue;
        const std::string earlier = "items[" + std::to_string(at->second) + "].id";
        return "items[" + std::to_string(i) + "].id: " + id.toString() +
               L10n::choose("（" + earlier + " と同じです。ID はクリップごとに別です）",
                            " (the same as " + earlier + "; each clip has an id of its own)");
    }
    return {};
}

} // namespace

OrganizerHandoff OrganizerHandoff::decode(std::string_view bytes) {
    // The limit is exclusive: 99,999 bytes are parsed, 100,000 are refused.
    if (bytes.size() >= maxRequestBytes) throw tooLarge();
    OrganizerHandoff request;
    fromJson(json::parse(bytes), request);
    if (!request.valid()) {
        static_assert(maxItems == 200, "the message states the limit");
        if (request.version == 2 && request.items && request.items->size() > maxItems)
            throw RefusedBecause(L10n::text("依頼のクリップが多すぎます（200 個まで）。"));
        throw RefusedBecause(L10n::text("依頼の版かクリップの一覧が不正です。") + "\n" + invalidPart(request));
    }
    return request;
}

void toJson(Json& out, const OrganizerHandoff::Item& v) {
    json::Writer w(out);
    w.required("id", v.id);
    w.required("itemID", v.itemID);
    w.required("rowID", v.rowID);
    w.required("name", v.name);
    w.optional("projectPath", v.projectPath);
}

void fromJson(const Json& in, OrganizerHandoff::Item& v) {
    json::Reader r(in, "OrganizerHandoff.Item");
    r.required("id", v.id);
    r.required("itemID", v.itemID);
    r.required("rowID", v.rowID);
    r.required("name", v.name);
    r.optional("projectPath", v.projectPath);
}

void toJson(Json& out, const OrganizerHandoff& v) {
    json::Writer w(out);
    w.required("version", v.version);
    w.required("id", v.id);
    w.required("name", v.name);
    w.required("senderApp", v.senderApp);
    w.optional("items", v.items);
}

// Only fills the fields; the rules are left to valid(), which decode calls afterwards.
void fromJson(const Json& in, OrganizerHandoff& v) {
    json::Reader r(in, "OrganizerHandoff");
    r.required("version", v.version);
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("senderApp", v.senderApp);
    r.optional("items", v.items);
}

} // namespace zb

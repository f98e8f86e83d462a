#include "export/OrganizerHandoff.h"

#include "model/JsonCodec.h"
#include "model/Localization.h"

#include <unordered_set>

namespace zb {

bool OrganizerHandoff::valid() const {
    if (version == 1) return true;
    if (version != 2 || !items || items->empty() || items->size() > maxItems) return false;
    std::unordered_set<Uuid> ids;
    for (const auto& item : *items)
        if (!ids.insert(item.id).second) return false;
    return true;
}

std::vector<OrganizerHandoff::Item> OrganizerHandoff::itemList() const {
    if (items) return *items;
    return {Item{.id = id, .itemID = {}, .rowID = {}, .name = name, .projectPath = std::nullopt}};
}

RefusedBecause OrganizerHandoff::tooLarge() {
    static_assert(maxRequestBytes == 100'000, "the message states the limit");
    return RefusedBecause(L10n::text("依頼ファイルが大きすぎます（100,000 バイト未満まで）。"));
}

OrganizerHandoff OrganizerHandoff::decode(std::string_view bytes) {
    if (bytes.size() >= maxRequestBytes) throw tooLarge();
    OrganizerHandoff request;
    fromJson(json::parse(bytes), request);
    if (!request.valid()) {
        static_assert(maxItems == 200, "the message states the limit");
        if (request.version == 2 && request.items && request.items->size() > maxItems)
            throw RefusedBecause(L10n::text("依頼のクリップが多すぎます（200 個まで）。"));
        throw RefusedBecause(L10n::text("依頼の版かクリップの一覧が不正です。"));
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

void fromJson(const Json& in, OrganizerHandoff& v) {
    json::Reader r(in, "OrganizerHandoff");
    r.required("version", v.version);
    r.required("id", v.id);
    r.required("name", v.name);
    r.required("senderApp", v.senderApp);
    r.optional("items", v.items);
}

} // namespace zb

#include "export/OrganizerHandoff.h"

#include "model/JsonCodec.h"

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

OrganizerHandoff OrganizerHandoff::decode(std::string_view bytes) {
    if (bytes.size() >= maxRequestBytes) throw ModelError(ModelError::Case::invalid);
    OrganizerHandoff request;
    fromJson(json::parse(bytes), request);
    if (!request.valid()) throw ModelError(ModelError::Case::invalid);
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

#pragma once

// Helpers shared by the record tests: JSON round trips through the written text, and checks
// that every required key is really required.

#include "model/JsonCodec.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace zb::test {

template <class T> Json encoded(const T& value) {
    Json out;
    toJson(out, value);
    return out;
}

template <class T> T decoded(const Json& in) {
    T value{};
    fromJson(in, value);
    return value;
}

// Writes the record to text in the file's form and reads it back.
template <class T> T roundTrip(const T& value) {
    return decoded<T>(json::parse(json::dump(encoded(value))));
}

inline Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// Each listed key, removed alone from an otherwise complete object, makes decoding fail with an
// error that names the key.
template <class T> void expectRequired(const Json& complete, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        try {
            decoded<T>(without(complete, key));
            ADD_FAILURE() << "decoded without required key \"" << key << "\"";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), key);
        }
    }
}

// Sets the display language for the life of the scope.
class DisplayLanguageScope {
  public:
    explicit DisplayLanguageScope(const char* raw)
        : previous_(settings::stringValue(L10n::languageSettingKey)) {
        settings::setValue(L10n::languageSettingKey, std::string_view(raw));
    }
    ~DisplayLanguageScope() {
        if (previous_)
            settings::setValue(L10n::languageSettingKey, std::string_view(*previous_));
        else
            settings::remove(L10n::languageSettingKey);
    }
    DisplayLanguageScope(const DisplayLanguageScope&) = delete;
    DisplayLanguageScope& operator=(const DisplayLanguageScope&) = delete;

  private:
    std::optional<std::string> previous_;
};

// Runs the check in Japanese, then in English when the language setting takes effect.
template <class Check> void inBothLanguages(Check check) {
    {
        DisplayLanguageScope ja("ja");
        check(false);
    }
    DisplayLanguageScope en("en");
    if (L10n::english()) check(true);
}

} // namespace zb::test

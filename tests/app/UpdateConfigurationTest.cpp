/*
 * The first test checks which feed and key a configuration may carry. The others drive AppUpdates
 * with a fake updater and an alert recorder, so that nothing is fetched and no window opens.
 * AppUpdates makes its updater through a factory in start(), mirrors the updater's automatic-check
 * setting, and tells the user through the alerts when a check cannot run. It also refuses a
 * relaunch while the store is busy or holds unsaved changes.
 */
#include "app/AppUpdates.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace zb {
namespace update_configuration_test {

// The Base64 text of 31, 32 and 33 bytes is 44 characters long in each case, differing in the
// padding: two, one and no "=". A wrong key size therefore can't be told from the length of the
// text, only from the decoded bytes.
QString keyOf(int bytes) {
    return QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64());
}

// An invalid QVariant leaves its entry out, which tests a missing value apart from one of the
// wrong type.
QVariantMap config(const QVariant& feed, const QVariant& key) {
    QVariantMap info;
    if (feed.isValid()) info[UpdateConfiguration::feedURLKey] = feed;
    if (key.isValid()) info[UpdateConfiguration::publicKeyKey] = key;
    return info;
}

TEST(UpdateConfiguration, AcceptsOnlyASecureFeedAndA32ByteKey) {
    const QString good = "https://updates.example.org/appcast.xml";
    const QString key = keyOf(32);
    struct Case {
        const char* what;
        QVariantMap info;
        bool valid;
    };
    // Apart from the empty dictionary, each refused case spoils either the feed or the key and
    // keeps the other good, so a failure points to one rule.
    const Case cases[] = {
        {"complete", config(good, key), true},
        {"empty dictionary", {}, false},
        {"http feed", config(QString("http://updates.example.org/appcast.xml"), key), false},
        {"user before host", config(QString("https://user@updates.example.org/feed"), key), false},
        {"user and password", config(QString("https://u:p@updates.example.org/feed"), key), false},
        {"fragment", config(QString("https://updates.example.org/feed#x"), key), false},
        {"no host", config(QString("https:///feed"), key), false},
        {"not a URL", config(QString("https://exa mple.org/"), key), false},
        {"feed not a string", config(42, key), false},
        {"no feed", config(QVariant(), key), false},
        {"key of 31 bytes", config(good, keyOf(31)), false},
        {"key of 33 bytes", config(good, keyOf(33)), false},
        {"URL-safe Base64", config(good, QString(key).replace('/', '_').replace('+', '-').replace("=", "")),
         false},
        {"Base64 with a line break", config(good, key.left(20) + "\n" + key.mid(20)), false},
        {"Base64 without padding", config(good, QString(key).remove('=')), false},
        {"key not a string", config(good, QByteArray(32, 'a')), false},
        {"no key", config(good, QVariant()), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateConfiguration::valid(c.info), c.valid) << c.what;
}

// An updater that records what it is asked and can fail to start.
class FakeUpdater : public Updater {
  public:
    // What start() returns: empty means the updater started, a text is the reason it did not.
    std::optional<std::string> failure;
    int checks = 0;
    bool automatic = true;
    std::function<void(bool)> observer;
    std::optional<std::string> start() override { return failure; }
    void checkForUpdates() override { ++checks; }
    bool automaticChecks() const override { return automatic; }
    void setAutomaticChecks(bool on) override {
        // Stored before the observer is told, so an observer that reads the setting back finds the
        // new value.
        automatic = on;
        if (observer) observer(on);
    }
    void observeAutomaticChecks(std::function<void(bool)> o) override {
        observer = std::move(o);
        // The current value is reported at once. That is how AppUpdates learns the initial setting
        // without waiting for a change. The observer must be callable here.
        observer(automatic);
    }
};

// make() captures this object, so it must outlive the AppUpdates that gets the result. The tests
// declare it first, and it is therefore destroyed last.
struct Alerts {
    std::vector<std::pair<std::string, std::string>> shown;
    UpdateAlerts make() {
        return {[this](const std::string& m, const std::string& i) { shown.emplace_back(m, i); }};
    }
};

TEST(AppUpdates, NotConfiguredExplainsItselfInTheDisplayLanguage) {
    Alerts alerts;
    int made = 0;
    AppUpdates updates(
        {},
        [&] {
            ++made;
            return std::make_unique<FakeUpdater>();
        },
        alerts.make());
    updates.start();
    EXPECT_EQ(made, 0); // no configuration: the updater is never made
    EXPECT_FALSE(updates.ready());
    EXPECT_FALSE(updates.automaticChecks());
    updates.check();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].first, "アップデート配信の準備中です");
    // The same AppUpdates is asked again in the other language, so the message has to be looked up
    // when it is shown, not when the object is built.
    test::LanguageScope english(DisplayLanguage::en);
    updates.check();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].first, "Updates are not configured yet");
    EXPECT_EQ(alerts.shown[1].second,
              "This development build has no update feed. The distribution build can check "
              "for and install updates here.");
}

TEST(AppUpdates, FailedStartIsToldAndTriedAgain) {
    Alerts alerts;
    int made = 0;
    bool fail = true;
    AppUpdates updates(
        config("https://updates.example.org/feed", keyOf(32)),
        [&] {
            ++made;
            auto u = std::make_unique<FakeUpdater>();
            // `fail` is captured by reference, so clearing it later lets the next updater that is
            // made start.
            if (fail) u->failure = "feed unreachable";
            return u;
        },
        alerts.make());
    updates.start();
    EXPECT_FALSE(updates.ready());
    EXPECT_EQ(updates.startError(), "feed unreachable");
    updates.check();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].second, "feed unreachable");

    fail = false;
    updates.start();
    EXPECT_TRUE(updates.ready());
    EXPECT_TRUE(updates.automaticChecks()); // mirrored from the updater
    updates.start();
    // The two are the failed one and its successful replacement. Neither the check() after the
    // failure nor the third start() made another.
    EXPECT_EQ(made, 2); // a running updater is not made again
    updates.setAutomaticChecks(false);
    EXPECT_FALSE(updates.automaticChecks());
    updates.check();
    // The cast holds because the factory makes nothing but FakeUpdater. The check went to the
    // updater, and the alert count below stays at 1.
    EXPECT_EQ(static_cast<FakeUpdater*>(updates.controller())->checks, 1);
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST(AppUpdates, RelaunchRefusedWhileWorkCouldBeLost) {
    Alerts alerts;
    AppUpdates updates({}, nullptr, alerts.make());
    EXPECT_TRUE(updates.mayRelaunch()); // no store

    test::StoreFixture fixture;
    auto store = fixture.make();
    updates.setStore(store.get());
    EXPECT_TRUE(updates.mayRelaunch());
    EXPECT_TRUE(alerts.shown.empty());

    // Each entry switches one reason to refuse on and off again. They are tried one at a time, so
    // each must block a relaunch by itself.
    const std::vector<std::function<void(EditorStore&, bool)>> flags = {
        [](EditorStore& s, bool on) { s.exporting = on; },
        [](EditorStore& s, bool on) { s.setProjectBusy(on); },
        [](EditorStore& s, bool on) {
            // Set on the way off as well, so the permission that follows shows that an installed
            // editor alone does not block.
            s.cutoutEditorInstalled = true;
            s.setCutoutEditing(on);
        },
        [](EditorStore& s, bool on) { s.dirty = on; },
    };
    for (std::size_t i = 0; i < flags.size(); ++i) {
        SCOPED_TRACE(i);
        flags[i](*store, true);
        EXPECT_FALSE(updates.mayRelaunch());
        // One alert for each refusal. The count also proves that the permitted calls in between
        // showed nothing.
        ASSERT_EQ(alerts.shown.size(), i + 1);
        EXPECT_EQ(alerts.shown.back().first, "保存してからアップデートしてください");
        flags[i](*store, false);
        EXPECT_TRUE(updates.mayRelaunch());
    }
}

} // namespace update_configuration_test
} // namespace zb

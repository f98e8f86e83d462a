#include "upload/UploadRules.h"
#include "upload/VideoUpload.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace zb {
namespace {

TEST(UploadTrust, OnlyTheServiceOverHttpsOnTheDefaultPort) {
    const std::optional<QString> host = QStringLiteral("upload.zembrolite.test");
    struct Case {
        const char* url;
        bool trusted;
    };
    const Case cases[] = {
        {"https://upload.zembrolite.test/#app-upload", true},
        {"https://upload.zembrolite.test:443/", true},
        {"https://UPLOAD.zembrolite.test/x?y=1", true},
        {"http://upload.zembrolite.test/", false},
        {"https://other.zembrolite.test/", false},
        {"https://upload.zembrolite.test.evil.test/", false},
        {"https://upload.zembrolite.test:8443/", false},
        {"https://someone@upload.zembrolite.test/", false},
        {"https://someone:secret@upload.zembrolite.test/", false},
        {"file:///upload.zembrolite.test", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upload::trusted(QUrl(QString::fromUtf8(c.url)), host), c.trusted) << c.url;
    EXPECT_FALSE(upload::trusted(QUrl("https://upload.zembrolite.test/"), std::nullopt))
        << "no host configured";
    EXPECT_EQ(upload::uploadPage(*host).toString(), "https://upload.zembrolite.test/#app-upload");
}

TEST(UploadTrust, HostComesFromTheSetting) {
    QSettings().remove(upload::serviceHostKey);
    EXPECT_FALSE(upload::serviceHost());
    QSettings().setValue(upload::serviceHostKey, " Upload.Zembrolite.Test ");
    EXPECT_EQ(upload::serviceHost(), "upload.zembrolite.test");
    QSettings().remove(upload::serviceHostKey);
}

TEST(UploadMetadata, RecordIsValidJsonWithTheTitleCutBetweenCharacters) {
    // 179 letters then flags: the 180th character is a whole flag, never half of one.
    QString title = QString(179, QLatin1Char('a'));
    for (int i = 0; i < 20; ++i)
        title += QString::fromUtf8("🇯🇵");
    const QJsonObject record =
        upload::metadata("3f2a", "ZEMBROLITE", title, "Final.mp4", 32'212'254'720, false);
    EXPECT_EQ(record.value("title").toString(), QString(179, QLatin1Char('a')) + QString::fromUtf8("🇯🇵"));
    EXPECT_EQ(record.value("id").toString(), "3f2a");
    EXPECT_EQ(record.value("app").toString(), "ZEMBROLITE");
    EXPECT_EQ(record.value("name").toString(), "Final.mp4");
    EXPECT_FALSE(record.value("hasXML").toBool(true));

    const QString script = upload::transferScript(record);
    EXPECT_TRUE(script.startsWith("window.drevanquilReceiveTransfer && window.drevanquilReceiveTransfer({"));
    EXPECT_TRUE(script.contains("\"size\":32212254720"))
        << "an integer, not a float: " << script.toStdString();
    const QString json = script.mid(script.indexOf('(') + 1).chopped(1);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(parsed.object(), record);

    EXPECT_EQ(upload::firstCharacters("short", 180), "short");
    EXPECT_EQ(upload::firstCharacters(QString::fromUtf8("e\u0301te\u0301"), 2),
              QString::fromUtf8("e\u0301t"));
}

TEST(UploadMessages, ReadyAndStateOnlyAndPendingDefaultsToRunning) {
    using Kind = upload::PageMessage::Kind;
    struct Case {
        const char* json;
        std::optional<Kind> kind;
        bool pending;
    };
    const Case cases[] = {
        {R"({"event":"ready"})", Kind::ready, false},
        {R"({"event":"state","pending":false})", Kind::state, false},
        {R"({"event":"state","pending":true})", Kind::state, true},
        {R"({"event":"state"})", Kind::state, true},
        {R"({"event":"state","pending":"no"})", Kind::state, true},
        {R"({"event":"state","pending":0})", Kind::state, true},
        {R"({"event":"done"})", std::nullopt, false},
        {R"({"event":1})", std::nullopt, false},
        {R"(["ready"])", std::nullopt, false},
        {R"("ready")", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto body = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().first().toVariant();
        const auto message = upload::readPageMessage(body);
        ASSERT_EQ(message.has_value(), c.kind.has_value()) << c.json;
        if (!message) continue;
        EXPECT_EQ(message->kind, *c.kind) << c.json;
        EXPECT_EQ(message->pending, c.pending) << c.json;
    }
}

TEST(UploadFiles, SizeLimitExtensionsAndKinds) {
    QTemporaryDir dir;
    const auto make = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size)); // sparse: takes no room on disk
        return file.fileName();
    };
    struct Case {
        QString name;
        qint64 size;
        bool accepted;
    };
    const Case cases[] = {
        {"below.mp4", upload::maximumFileSize - 1, true},
        {"limit.mov", upload::maximumFileSize, true},
        {"above.mp4", upload::maximumFileSize + 1, false},
        {"CAPS.M4V", 10, true},
        {"web.webm", 10, true},
        {"other.mkv", 10, false},
        {"noextension", 10, false},
        {"empty.mp4", 0, false},
    };
    for (const Case& c : cases) {
        const auto result = upload::acceptFile(make(c.name, c.size));
        EXPECT_EQ(std::holds_alternative<std::int64_t>(result), c.accepted) << c.name.toStdString();
        if (c.accepted)
            EXPECT_EQ(std::get<std::int64_t>(result), c.size);
        else
            EXPECT_EQ(std::get<upload::FileRefusal>(result).message,
                      "30GB以下の映像ファイルを選択してください");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp4"));
    EXPECT_FALSE(std::holds_alternative<std::int64_t>(upload::acceptFile(dir.filePath("folder.mp4"))));
    const auto missing = upload::acceptFile(dir.filePath("gone.mp4"));
    ASSERT_TRUE(std::holds_alternative<upload::FileRefusal>(missing));
    EXPECT_TRUE(std::get<upload::FileRefusal>(missing).unreadable);
    EXPECT_FALSE(std::get<upload::FileRefusal>(missing).message.isEmpty());
}

TEST(UploadXml, PrivateFolderHoldsTheXmlUntilRemoved) {
    const QString xml = QString::fromUtf8("<timeline name=\"試合\"/>");
    const QString file = upload::writeTimelineXml("0a1b", xml);
    const QFileInfo info(file);
    EXPECT_EQ(info.fileName(), "FERNOWALDIC-timeline.xml");
    EXPECT_EQ(info.absoluteDir().dirName(), "DREVANQUIL-0a1b");
    EXPECT_EQ(info.absoluteDir().absolutePath(), QDir(QDir::tempPath()).filePath("DREVANQUIL-0a1b"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(info.absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(read.readAll()), xml);
    read.close();
    upload::removeTimelineXml(file);
    EXPECT_FALSE(QFileInfo::exists(info.absolutePath()));

    const QString limit(int(upload::maximumXmlBytes), QLatin1Char('x'));
    upload::removeTimelineXml(upload::writeTimelineXml("limit", limit));
    try {
        upload::writeTimelineXml("big", limit + QLatin1Char('x'));
        FAIL() << "2 MiB + 1 byte was written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "XMLは2MB以下にしてください");
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(QDir::tempPath()).filePath("DREVANQUIL-big")));
}

// The question and the checks before any window opens.
TEST(UploadPresent, AsksOnlyForKnownAppsAndRefusesUnfitFiles) {
    QTemporaryDir dir;
    QFile clip(dir.filePath("clip.mkv"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("x");
    clip.close();

    std::vector<QStringList> asked;
    std::optional<int> answer;
    std::vector<QString> alerts;
    const auto realAsk = VideoUpload::ask;
    const auto realAlert = VideoUpload::alert;
    const std::shared_ptr<void> restore(nullptr, [&](void*) {
        VideoUpload::ask = realAsk;
        VideoUpload::alert = realAlert;
    });
    VideoUpload::ask = [&](const QStringList& items, QWidget*) {
        asked.push_back(items);
        return answer;
    };
    VideoUpload::alert = [&](const QString& message, QWidget*) { alerts.push_back(message); };

    VideoUpload::present("OTHER", "t", {clip.fileName()});
    VideoUpload::present("ZEMBROLITE", "t", {});
    EXPECT_TRUE(asked.empty());

    VideoUpload::present("PLIMSOVARKET", "t", {clip.fileName(), dir.filePath("b.mp4"), dir.filePath("c.mp4")},
                         QStringList{"Angle A", "Angle B"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (QStringList{"Angle A", "Angle B", "c.mp4"}));
    EXPECT_TRUE(alerts.empty()) << "cancelled";

    answer = 0;
    VideoUpload::present("ZEMBROLITE", "t", {clip.fileName()});
    answer = 1;
    VideoUpload::present("ZEMBROLITE", "t", {clip.fileName(), dir.filePath("gone.mp4")});
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "30GB以下の映像ファイルを選択してください");
    EXPECT_NE(alerts[1], alerts[0]) << "an unreadable file gets the system's words";
    EXPECT_TRUE(VideoUpload::windows().isEmpty());
}

// The module's texts come in the display language the program hands over with the request.
TEST(UploadTexts, FollowTheHandedOverLanguage) {
    const std::shared_ptr<void> japaneseAgain(nullptr, [](void*) { upload::setEnglish(false); });
    QTemporaryDir dir;
    QFile other(dir.filePath("other.mkv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("x");
    other.close();
    const QString big(int(upload::maximumXmlBytes) + 1, QLatin1Char('x'));
    const auto xmlRefusal = [&]() -> std::string {
        try {
            upload::writeTimelineXml("big", big);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    };
    // The question as it shows, read once it is up and then cancelled.
    const auto question = [] {
        QStringList texts;
        QTimer::singleShot(0, [&texts] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            for (const auto* label : dialog->findChildren<QLabel*>())
                texts << label->text();
            for (const auto* button : dialog->findChildren<QAbstractButton*>())
                texts << button->text();
            dialog->reject();
        });
        EXPECT_FALSE(VideoUpload::ask({"a.mp4"}, nullptr));
        return texts;
    };

    struct Case {
        bool english;
        QString refusal;
        std::string xml;
        QStringList question;
    } cases[] = {
        {false,
         "30GB以下の映像ファイルを選択してください",
         "XMLは2MB以下にしてください",
         {"DREVANQUILへアップロード", "送信画面を開く", "取消"}},
        {true,
         "Choose a movie file of 30 GB or less",
         "The XML must be 2 MB or less",
         {"Upload to DREVANQUIL", "Open the upload page", "Cancel"}},
    };
    for (const Case& c : cases) {
        upload::setEnglish(c.english);
        const auto refused = upload::acceptFile(other.fileName());
        ASSERT_TRUE(std::holds_alternative<upload::FileRefusal>(refused));
        EXPECT_EQ(std::get<upload::FileRefusal>(refused).message, c.refusal);
        EXPECT_EQ(xmlRefusal(), c.xml);
        const QStringList shown = question();
        for (const QString& text : c.question)
            EXPECT_TRUE(shown.contains(text))
                << text.toStdString() << " in " << shown.join(" | ").toStdString();
        // No Japanese is left in the English question, nor English sentences in the Japanese one.
        const QString all = shown.join(' ');
        EXPECT_EQ(all.contains(QString::fromUtf8("送信")), !c.english) << all.toStdString();
    }
}

} // namespace
} // namespace zb

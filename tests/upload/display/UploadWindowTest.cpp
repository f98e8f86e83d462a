// The upload window against a local test page served over https by a server in this test, with
// a throw-away certificate that only this test accepts. The service's host name is mapped to the
// local server inside the web engine, so the window loads "https://<host>/#app-upload" exactly as
// it would load the service.

#include "upload/DQUploadWindow.h"
#include "upload/UploadRules.h"
#include "upload/VideoUpload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zb {

constexpr char host[] = "upload.zembrolite.test";
// Another origin on the same local server: the frame the service's page embeds.
constexpr char otherHost[] = "embedded.zembrolite.test";
// The local port the test page is served on; the web engine maps the service's host to it.
quint16 pagePort = 0;

namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QTest::qWait(20);
    return done();
}

// The page follows the service's contract: it asks for the record when ready, reports its
// upload state, and opens its file inputs from its dialogs.
const char* const testPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>upload</title>
<style>
  body { margin: 0; background: #1f7a3d; color: white; font: 20px sans-serif; }
  button { position: absolute; left: 0; width: 300px; height: 80px; }
  #pick-video { top: 0; } #pick-xml { top: 100px; } #pick-tag { top: 200px; } #pick-brief { top: 300px; }
  #pick-held { top: 400px; } #held-file { position: absolute; left: 400px; top: 600px; }
  iframe { position: absolute; right: 0; bottom: 0; width: 120px; height: 60px; border: 0; }
</style></head>
<body>
<button id="pick-video">video</button>
<button id="pick-xml">xml</button>
<button id="pick-tag">tag</button>
<button id="pick-brief">brief</button>
<button id="pick-held">held</button>
<dialog id="upload-dialog"><input type="file" id="video-file" accept="video/*"><input type="file" id="xml-file"></dialog>
<input type="file" id="held-file" accept="video/mp4">
<dialog id="tag-update-dialog"><input type="file" id="tag-update-file"></dialog>
<iframe src="https://embedded.zembrolite.test/frame"></iframe>
<script>
  window.frameReports = [];
  window.frameChosen = [];
  window.addEventListener('message', function (e) {
    if (typeof e.data === 'string') window.frameReports.push(e.data);
    else if (e.data && e.data.chosen && e.data.chosen.length) window.frameChosen.push(e.data.chosen);
  });
  window.received = [];
  window.chosen = {};
  window.drevanquilReceiveTransfer = function (record) { window.received.push(record); };
  function pick(dialog, input) {
    document.getElementById(dialog).show();
    window.drevanquilRequestedFile = input;
    document.getElementById(input).click();
  }
  for (const id of ['video-file', 'xml-file', 'tag-update-file'])
    document.getElementById(id).addEventListener('change', function (e) {
      window.chosen[id] = Array.from(e.target.files).map(function (f) { return f.name; });
    });
  document.getElementById('pick-video').onclick = function () { pick('upload-dialog', 'video-file'); };
  document.getElementById('pick-xml').onclick = function () { pick('upload-dialog', 'xml-file'); };
  // The tag dialog stays closed: the editor must not answer.
  document.getElementById('pick-tag').onclick = function () {
    window.drevanquilRequestedFile = 'tag-update-file';
    document.getElementById('tag-update-file').click();
  };
  // The dialog closes as soon as the chooser is open: what counts is the page when it asked.
  document.getElementById('pick-brief').onclick = function () {
    pick('upload-dialog', 'video-file');
    document.getElementById('upload-dialog').close();
  };
  // The page asks for the movie, but its own handler keeps that chooser shut: the request stays
  // open in the window.
  document.getElementById('held-file').addEventListener('click', function (e) { e.preventDefault(); });
  document.getElementById('pick-held').onclick = function () {
    document.getElementById('upload-dialog').show();
    window.drevanquilRequestedFile = 'video-file';
    document.getElementById('held-file').click();
  };
  window.addEventListener('load', function () { window.drevanquilTransfer.postMessage({event: 'ready'}); });
</script></body></html>)";

// A frame of another origin that tries every road to the bridge: the channel's transport with
// the channel's own library, the page's bridge object in its parent, and the parent's document.
// It reports what it found to its parent.
const char* const framePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/qwebchannel.js"></script></head><body>
<input type="file" id="video-file">
<script>
  var report = { transport: !!(window.qt && qt.webChannelTransport), bridge: false, parent: false };
  function tell() { parent.postMessage(JSON.stringify(report), '*'); }
  function attack(t) {
    t.postMessage({event: 'state'});
    t.fileRequested('video-file', function () {});
  }
  if (report.transport)
    new QWebChannel(qt.webChannelTransport, function (channel) {
      report.bridge = !!channel.objects.drevanquilTransfer;
      if (report.bridge) attack(channel.objects.drevanquilTransfer);
      tell();
    });
  try {
    parent.drevanquilTransfer.postMessage({event: 'state'});
    report.parent = true;
  } catch (e) {}
  try {
    parent.document.dispatchEvent(new CustomEvent('drevanquil-bridge-call',
      { detail: JSON.stringify({ id: 1, method: 'postMessage', argument: {event: 'state'} }) }));
    report.parent = true;
  } catch (e) {}
  tell();
  document.getElementById('video-file').addEventListener('change', function (e) {
    parent.postMessage({ chosen: Array.from(e.target.files).map(function (f) { return f.name; }) }, '*');
  });
</script></body></html>)";

// The channel's library as the web engine ships it, for the frame that tries to use it.
QByteArray channelLibrary() {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return library.readAll();
}

// A minimal https server: "/" is the test page, "/frame" the embedded frame and
// "/qwebchannel.js" its library, anything else 404.
class PageServer : public QObject {
  public:
    bool start(const QString& folder, quint16 port) {
        const QString key = folder + "/key.pem", cert = folder + "/cert.pem";
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                  cert, "-days", "1", "-subj", QString("/CN=") + host, "-addext",
                                  QString("subjectAltName=DNS:") + host + ",DNS:" + otherHost});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly)) return false;
        certificate = QSslCertificate(c.readAll());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(QSslKey(k.readAll(), QSsl::Rsa));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(tls);
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->peek(8192);
                    if (!request.contains("\r\n\r\n")) return;
                    socket->readAll();
                    const bool root = request.startsWith("GET / ") || request.startsWith("GET /#");
                    const bool frame = request.startsWith("GET /frame ");
                    const bool library = request.startsWith("GET /qwebchannel.js ");
                    const bool found = root || frame || library;
                    const QByteArray body = root      ? QByteArray(testPage)
                                            : frame   ? QByteArray(framePage)
                                            : library ? channelLibrary()
                                                      : QByteArray("not here");
                    const QByteArray type = library ? "text/javascript" : "text/html; charset=utf-8";
                    socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  QByteArray("Content-Type: ") + type + "\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server.listen(QHostAddress::LocalHost, port);
    }

    QSslServer server;
    QSslCertificate certificate;
};

class UploadWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        server = new PageServer;
        ASSERT_TRUE(server->start(folder->path(), pagePort)) << "openssl and a local port are needed";
    }
    static void TearDownTestSuite() {
        delete server;
        delete folder;
    }
    void SetUp() override {
        QSettings().setValue(upload::serviceHostKey, host);
        QFile clip(folder->filePath("clip.mp4"));
        ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
        clip.write(QByteArray(1234, 'v'));
        clip.close();
        clipPath = clip.fileName();
        VideoUpload::ask = [](const QStringList&, QWidget*) { return std::optional<int>(0); };
        VideoUpload::alert = [this](const QString& message, QWidget*) { alerts << message; };
    }
    void TearDown() override {
        for (DQUploadWindow* window : VideoUpload::windows().values()) {
            window->confirmClose = [] { return true; };
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QSettings().remove(upload::serviceHostKey);
    }

    // Opens the window the way the export does, accepting only this test's certificate.
    DQUploadWindow* open(const std::optional<QString>& xml) {
        VideoUpload::present("ZEMBROLITE", "Final", {clipPath}, std::nullopt, xml);
        if (VideoUpload::windows().size() != 1) return nullptr;
        DQUploadWindow* window = VideoUpload::windows().begin().value();
        const QSslCertificate expected = server->certificate;
        QObject::connect(window->page(), &QWebEnginePage::certificateError, window,
                         [expected](const QWebEngineCertificateError& error) {
                             auto e = error;
                             if (!e.certificateChain().isEmpty() && e.certificateChain().first() == expected)
                                 e.acceptCertificate();
                             else
                                 e.rejectCertificate();
                         });
        return window;
    }

    static QVariant evaluate(DQUploadWindow* window, const QString& script) {
        std::optional<QVariant> result;
        window->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        waitUntil([&] { return result.has_value(); });
        return result.value_or(QVariant());
    }
    static void waitForPage(DQUploadWindow* window, const QString& condition) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (evaluate(window, condition).toBool()) return;
            QTest::qWait(100);
        }
        FAIL() << "page never satisfied " << condition.toStdString();
    }
    // A real click on a page button: file inputs open only on a user's gesture.
    static void click(DQUploadWindow* window, QPoint at) {
        QWidget* target = window->web()->focusProxy() ? window->web()->focusProxy() : window->web();
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline PageServer* server = nullptr;
    QString clipPath;
    QStringList alerts;
};

TEST_F(UploadWindowTest, PageGetsTheRecordFilesAndTheCloseGuardHolds) {
    DQUploadWindow* window = open(QStringLiteral("<timeline/>"));
    ASSERT_TRUE(window) << alerts.join(", ").toStdString();
    QPointer<DQUploadWindow> guard(window);
    EXPECT_EQ(window->windowTitle(), "DREVANQUIL • ZEMBROLITE");
    const QString xmlFolder = QFileInfo(*window->xmlFile()).absolutePath();

    // Sent after the load and again on "ready".
    waitForPage(window, "window.received.length >= 2");
    const QJsonObject record =
        QJsonDocument::fromJson(evaluate(window, "JSON.stringify(window.received[0])").toString().toUtf8())
            .object();
    EXPECT_EQ(record.value("app").toString(), "ZEMBROLITE");
    EXPECT_EQ(record.value("title").toString(), "Final");
    EXPECT_EQ(record.value("name").toString(), "clip.mp4");
    EXPECT_EQ(record.value("size").toInteger(), 1234);
    EXPECT_TRUE(record.value("hasXML").toBool());
    EXPECT_EQ(record.value("id").toString(), QDir(xmlFolder).dirName().mid(QString("DREVANQUIL-").size()));

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    if (const QString dir = qEnvironmentVariable("ZB_SHOT_DIR"); !dir.isEmpty())
        shot.save(dir + "/upload-window.png");
    EXPECT_EQ(shot.size(), window->size());
    const QColor page = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_NEAR(page.red(), 0x1f, 8);
    EXPECT_NEAR(page.green(), 0x7a, 8);
    EXPECT_NEAR(page.blue(), 0x3d, 8);

    // The inputs get the prepared files; a closed dialog gets nothing.
    click(window, {150, 40});
    waitForPage(window, "JSON.stringify(window.chosen['video-file']) === '[\"clip.mp4\"]'");
    click(window, {150, 140});
    waitForPage(window, "JSON.stringify(window.chosen['xml-file']) === '[\"FERNOWALDIC-timeline.xml\"]'");
    click(window, {150, 240});
    QTest::qWait(500);
    EXPECT_FALSE(evaluate(window, "'tag-update-file' in window.chosen").toBool());

    // A main-frame move away from the service is refused.
    evaluate(window, QString("location.href = 'http://%1/'; true").arg(host));
    QTest::qWait(500);
    EXPECT_EQ(window->page()->url().scheme(), "https");

    // "state" without "pending" counts as an upload running: closing asks.
    int asked = 0;
    window->confirmClose = [&] {
        ++asked;
        return false;
    };
    evaluate(window, "window.drevanquilTransfer.postMessage({event: 'state'}); true");
    ASSERT_TRUE(waitUntil([&] { return window->pending(); }));
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(xmlFolder)) << "kept while the window stays";

    evaluate(window, "window.drevanquilTransfer.postMessage({event: 'state', pending: false}); true");
    ASSERT_TRUE(waitUntil([&] { return !window->pending(); }));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked, 1) << "no question without an upload running";
    EXPECT_TRUE(VideoUpload::windows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(xmlFolder));
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

TEST_F(UploadWindowTest, WithoutXmlTheXmlInputGetsNothing) {
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->xmlFile());
    EXPECT_FALSE(window->metadata().value("hasXML").toBool(true));
    waitForPage(window, "window.received.length >= 1");
    click(window, {150, 140});
    QTest::qWait(500);
    EXPECT_FALSE(evaluate(window, "'xml-file' in window.chosen").toBool());
}

TEST_F(UploadWindowTest, TheInputGetsTheFileThePageAskedForWhenItOpenedTheChooser) {
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    waitForPage(window, "window.received.length >= 1");
    click(window, {150, 340});
    waitForPage(window, "JSON.stringify(window.chosen['video-file']) === '[\"clip.mp4\"]'");
    EXPECT_TRUE(evaluate(window, "window.drevanquilRequestedFile === null").toBool())
        << "the request is taken once";
}

// The service's page embeds a frame of another origin that tries to reach the bridge: it finds
// no transport, cannot call the page's bridge object, and the window hears nothing from it.
TEST_F(UploadWindowTest, AnEmbeddedFrameOfAnotherOriginCannotReachTheBridge) {
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    int messages = 0;
    QObject::connect(window, &DQUploadWindow::pageMessage, window, [&](const QString& event) {
        if (event == "state") ++messages;
    });
    waitForPage(window, "window.received.length >= 1 && window.frameReports.length >= 1");
    QTest::qWait(1000); // time for any call the frame made to arrive
    const QJsonObject report =
        QJsonDocument::fromJson(
            evaluate(window, "window.frameReports[window.frameReports.length - 1]").toString().toUtf8())
            .object();
    EXPECT_FALSE(report.value("transport").toBool(true));
    EXPECT_FALSE(report.value("bridge").toBool(true));
    EXPECT_FALSE(report.value("parent").toBool(true));
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(window->pending());
    // Nor do the page's own scripts hold the transport: only the bridge's script world does.
    EXPECT_FALSE(evaluate(window, "!!(window.qt && window.qt.webChannelTransport)").toBool());

    // The main frame's page still reaches it.
    evaluate(window, "window.drevanquilTransfer.postMessage({event: 'state'}); true");
    EXPECT_TRUE(waitUntil([&] { return window->pending(); }));
    window->confirmClose = [] { return true; };
}

// A request the page made is not given to a chooser the user opens in an embedded frame of
// another origin, whether the page's own chooser never opened or has not opened yet; the page's
// own input still gets the movie, also where it names accepted types of its own.
TEST_F(UploadWindowTest, AChooserOfAnEmbeddedFrameNeverGetsThePreparedMovie) {
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    waitForPage(window, "window.received.length >= 1 && window.frameReports.length >= 1");
    const QJsonObject frame =
        QJsonDocument::fromJson(
            evaluate(window, "JSON.stringify(document.querySelector('iframe').getBoundingClientRect())")
                .toString()
                .toUtf8())
            .object();
    // The frame's file input sits at its top left, inside the frame's default margin.
    const QPoint frameInput(frame.value("left").toInt() + 30, frame.value("top").toInt() + 18);

    click(window, {150, 440}); // asks for the movie; the page keeps its own chooser shut
    QTest::qWait(500);
    click(window, frameInput);
    QTest::qWait(1500);
    EXPECT_EQ(evaluate(window, "window.frameChosen.length").toInt(), 0)
        << evaluate(window, "JSON.stringify(window.frameChosen)").toString().toStdString();

    // Once the user has given the frame the focus, the page's own input still gets the movie.
    click(window, {150, 40});
    waitForPage(window, "JSON.stringify(window.chosen['video-file']) === '[\"clip.mp4\"]'");
    EXPECT_EQ(evaluate(window, "document.getElementById('video-file').getAttribute('accept') + ' ' + "
                               "document.getElementById('held-file').getAttribute('accept')")
                  .toString(),
              "video/* video/mp4")
        << "the page's own accepted types are back";
    click(window, frameInput);
    QTest::qWait(1500);
    EXPECT_EQ(evaluate(window, "window.frameChosen.length").toInt(), 0);
}

TEST_F(UploadWindowTest, WithoutAServiceHostTheWindowSaysSoAndLoadsNothing) {
    QSettings().remove(upload::serviceHostKey);
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    auto* notice = window->findChild<QLabel*>("uploadNotice");
    ASSERT_TRUE(notice);
    waitUntil([&] { return notice->isVisible(); });
    EXPECT_TRUE(window->page()->url().isEmpty());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8("接続先が設定されていません")));
}

TEST_F(UploadWindowTest, InEnglishTheNoticeIsEnglish) {
    QSettings().remove(upload::serviceHostKey);
    upload::setEnglish(true);
    const std::shared_ptr<void> japaneseAgain(nullptr, [](void*) { upload::setEnglish(false); });
    DQUploadWindow* window = open(std::nullopt);
    ASSERT_TRUE(window);
    QTest::qWait(300);
    auto* notice = window->findChild<QLabel*>("uploadNotice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(),
              "No DREVANQUIL host is set. Enter its host name in the setting \"uploadServiceHost\".");
    if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        window->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("upload-notice-en.png"));
    }
}

} // namespace
} // namespace zb

// The web engine takes its switches from the program's arguments when it starts (the first
// window): the host mapping goes there, as one argument.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    {
        // A free port, found before the application exists.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 1;
        zb::pagePort = ntohs(address.sin_port);
        ::close(probe);
    }
    const std::string local = " 127.0.0.1:" + std::to_string(zb::pagePort);
    std::string rules =
        std::string("--host-resolver-rules=MAP ") + zb::host + local + ", MAP " + zb::otherHost + local;
    std::string marker = "--webEngineArgs";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(marker.data());
    arguments.push_back(rules.data());
    arguments.push_back(nullptr);
    int count = argc + 2;

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName("ZembroliteTests");
    QCoreApplication::setApplicationName("zb_upload_display_tests");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(count, arguments.data());
    return RUN_ALL_TESTS();
}

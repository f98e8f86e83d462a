#include "upload/DQUploadWindow.h"

#include "upload/UploadRules.h"
#include "upload/VideoUpload.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <tuple>
#include <utility>

namespace zb {

namespace {

constexpr char handlerName[] = "drevanquilTransfer";

// One profile kept on disk for every upload window, so a login survives between windows and
// launches.
QWebEngineProfile* uploadProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) profile = new QWebEngineProfile(QStringLiteral("upload"), qApp);
    return profile;
}

// The page's side of the bridge, in the page's own script world of the main frame only: it gives
// the page `window.drevanquilTransfer.postMessage(body)`. It also tells the window which input
// the page asked a file for before that input's chooser opens: the chooser callback must answer
// at once (a question sent to the page from inside it may never be answered), and a message to
// the window may arrive after a chooser opened in the same moment, so the chooser is held back
// until the window has acknowledged the request.
//
// The chooser callback does not say which frame opened the chooser, and the service embeds
// frames of other origins that the user may click. So the acknowledgement carries a mark, a
// media type made up for this one request, that the input carries in its accepted types just
// while its chooser opens: the window gives the file only to a chooser that shows the mark, which
// no other frame can know.
//
// The web channel itself is not in this world: every frame's page scripts run here, and frames
// the service embeds may come from anywhere. Calls go as DOM events of the main frame's document
// to the channel's script world (bridgeScript), which no page script and no other frame reaches.
QString pageScript() {
    return QStringLiteral(R"(
(function () {
  var calls = 0, acknowledged = {};
  function send(method, argument, acknowledge) {
    var id = ++calls;
    if (acknowledge) acknowledged[id] = acknowledge;
    document.dispatchEvent(new CustomEvent('drevanquil-bridge-call',
      { detail: JSON.stringify({ id: id, method: method, argument: argument }) }));
  }
  document.addEventListener('drevanquil-bridge-answer', function (e) {
    var answer;
    try { answer = JSON.parse(e.detail); } catch (error) { return; }
    if (!answer || typeof answer !== 'object') return;
    var acknowledge = acknowledged[answer.id];
    delete acknowledged[answer.id];
    if (acknowledge) acknowledge(typeof answer.mark === 'string' ? answer.mark : '');
  });
  window.drevanquilTransfer = { postMessage: function (body) { send('postMessage', body); } };
  // Reads and clears the input the page asked a file for, and names it only while its dialog
  // is open.
  function requested() {
    var id = window.drevanquilRequestedFile;
    window.drevanquilRequestedFile = null;
    var dialog = document.getElementById(id === 'tag-update-file' ? 'tag-update-dialog' : 'upload-dialog');
    return dialog && dialog.open ? id : null;
  }
  function isFileInput(element) {
    return element instanceof HTMLInputElement && element.type === 'file';
  }
  // Opens the chooser with the window's mark among the input's accepted types; the page's own
  // value comes back at once, before any page script runs again.
  function announce(input, open) {
    send('fileRequested', requested(), function (mark) {
      var had = input.hasAttribute('accept'), accept = input.getAttribute('accept');
      if (mark) input.setAttribute('accept', accept ? accept + ',' + mark : mark);
      try { open(); } finally {
        if (had) input.setAttribute('accept', accept); else input.removeAttribute('accept');
      }
    });
  }
  // Every click on a file input (from the user, a label or script) passes here first; the page
  // sees only the click that opens the chooser.
  var known = null;
  window.addEventListener('click', function (e) {
    var input = e.composedPath()[0];
    if (!isFileInput(input) || input === known) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    announce(input, function () {
      known = input;
      try { input.click(); } finally { known = null; }
    });
  }, true);
  var showPicker = HTMLInputElement.prototype.showPicker;
  if (showPicker)
    HTMLInputElement.prototype.showPicker = function () {
      if (!isFileInput(this)) return showPicker.apply(this, arguments);
      var input = this;
      announce(input, function () { showPicker.call(input); });
    };
})();
)");
}

// The channel's side, in a script world of its own in the main frame only: the one place that
// holds `qt.webChannelTransport`. Calls that come before the channel has connected wait for it.
QString bridgeScript() {
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    library.open(QIODevice::ReadOnly);
    return QString::fromUtf8(library.readAll()) + QStringLiteral(R"(
(function () {
  var waiting = [], target = null;
  function deliver(call) {
    if (target) call(target); else waiting.push(call);
  }
  document.addEventListener('drevanquil-bridge-call', function (e) {
    var call;
    try { call = JSON.parse(e.detail); } catch (error) { return; }
    if (!call || typeof call !== 'object') return;
    deliver(function (t) {
      if (call.method === 'postMessage') {
        t.postMessage(call.argument);
      } else if (call.method === 'fileRequested') {
        t.fileRequested(call.argument, function (mark) {
          document.dispatchEvent(new CustomEvent('drevanquil-bridge-answer',
            { detail: JSON.stringify({ id: call.id, mark: typeof mark === 'string' ? mark : '' }) }));
        });
      }
    });
  });
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.drevanquilTransfer;
      waiting.splice(0).forEach(function (call) { call(target); });
    });
  }
  if (window.qt && qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();
)");
}

} // namespace

// The bridge object the page talks to.
class DQUploadBridge : public QObject {
    Q_OBJECT
  public:
    explicit DQUploadBridge(DQUploadWindow* window) : QObject(window), window_(window) {}
    Q_INVOKABLE void postMessage(const QVariant& body) {
        if (window_) window_->receive(body);
    }
    // From the bridge script, not the page: the input a chooser about to open is for. Answers
    // the mark that chooser is to carry (empty when nothing will be given).
    Q_INVOKABLE QString fileRequested(const QVariant& input) {
        return window_ ? window_->fileRequested(input) : QString();
    }

  private:
    QPointer<DQUploadWindow> window_;
};

class DQUploadPage : public QWebEnginePage {
  public:
    DQUploadPage(QWebEngineProfile* profile, DQUploadWindow* window)
        : QWebEnginePage(profile, window), window_(window) {}

  protected:
    // Embedded frames may go anywhere (the service embeds its own helpers); the page itself
    // only to the service.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return !isMainFrame || DQUploadWindow::trusted(url);
    }
    // No file panel: the page's inputs get the prepared files.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList& accepted) override {
        return window_ ? window_->answerFileChooser(accepted) : QStringList{};
    }

  private:
    QPointer<DQUploadWindow> window_;
};

bool DQUploadWindow::trusted(const QUrl& url) {
    return upload::trusted(url, upload::serviceHost());
}

DQUploadWindow::DQUploadWindow(const QString& app, const QString& title, const QString& file,
                               std::int64_t size, const std::optional<QString>& xml)
    : QWidget(nullptr, Qt::Window), id_(QUuid::createUuid()), file_(file) {
    setObjectName(QStringLiteral("uploadWindow"));
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    if (xml) xmlFile_ = upload::writeTimelineXml(token, *xml);
    metadata_ = upload::metadata(token, app, title, QFileInfo(file).fileName(), size, xmlFile_.has_value());

    setWindowTitle(QStringLiteral("DREVANQUIL • ") + app);
    resize(1080, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* stack = new QStackedLayout(this);
    web_ = new QWebEngineView(this);
    web_->setObjectName(QStringLiteral("uploadWeb"));
    auto* page = new DQUploadPage(uploadProfile(), this);
    web_->setPage(page);
    channel_ = new QWebChannel(this);
    bridge_ = new DQUploadBridge(this);
    channel_->registerObject(QString::fromLatin1(handlerName), bridge_);
    // Only the channel's own script world gets the transport, and its script runs in the main
    // frame alone: no page script of any frame can reach the bridge but through the main frame's
    // page script, and the window answers only while the main frame shows the service.
    page->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    for (const auto& [name, source, world] :
         {std::tuple{"drevanquilBridge", bridgeScript(), QWebEngineScript::ApplicationWorld},
          std::tuple{"drevanquilPage", pageScript(), QWebEngineScript::MainWorld}}) {
        QWebEngineScript script;
        script.setName(QString::fromLatin1(name));
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(world);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }
    stack->addWidget(web_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("uploadNotice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    stack->addWidget(notice_);

    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok) sendMetadata();
    });

    const auto host = upload::serviceHost();
    if (!host) {
        notice_->setText(
            upload::wording("DREVANQUILの接続先が設定されていません。設定「%1」にホスト名を入れてください。",
                            "No DREVANQUIL host is set. Enter its host name in the setting \"%1\".")
                .arg(QString::fromLatin1(upload::serviceHostKey)));
        stack->setCurrentWidget(notice_);
        return;
    }
    page->load(upload::uploadPage(*host));
    // A page that has not loaded within a minute is given up.
    QTimer::singleShot(60'000, page, [page] {
        if (page->isLoading()) page->triggerAction(QWebEnginePage::Stop);
    });
}

DQUploadWindow::~DQUploadWindow() {
    if (!closed_) windowWillClose();
}

QWebEnginePage* DQUploadWindow::page() const {
    return web_->page();
}

void DQUploadWindow::sendMetadata() {
    if (closed_ || !trusted(page()->url())) return;
    page()->runJavaScript(upload::transferScript(metadata_));
}

void DQUploadWindow::receive(const QVariant& body) {
    if (closed_ || !trusted(page()->url())) return;
    const auto message = upload::readPageMessage(body);
    if (!message) return;
    if (message->kind == upload::PageMessage::Kind::ready) {
        sendMetadata();
        emit pageMessage(QStringLiteral("ready"));
    } else {
        pending_ = message->pending;
        emit pageMessage(QStringLiteral("state"));
    }
}

QString DQUploadWindow::fileRequested(const QVariant& input) {
    requestedFile_.reset();
    if (closed_ || !trusted(page()->url()) || input.typeId() != QMetaType::QString) return {};
    const QString mark =
        QStringLiteral("application/x-drevanquil-request-") + QUuid::createUuid().toString(QUuid::Id128);
    requestedFile_ = RequestedFile{input.toString(), mark};
    return mark;
}

QStringList DQUploadWindow::answerFileChooser(const QStringList& acceptedTypes) {
    // A chooser without the mark was opened by another frame (or by the page before it asked):
    // it gets nothing, and the request waits for its own chooser.
    if (!requestedFile_ || !acceptedTypes.contains(requestedFile_->mark, Qt::CaseInsensitive)) return {};
    // Each request answers one chooser only.
    const QString input = std::exchange(requestedFile_, std::nullopt)->input;
    if (closed_ || !trusted(page()->url())) return {};
    if (input == QLatin1String("video-file")) return {file_};
    if ((input == QLatin1String("xml-file") || input == QLatin1String("tag-update-file")) && xmlFile_)
        return {*xmlFile_};
    return {};
}

void DQUploadWindow::closeEvent(QCloseEvent* event) {
    if (!closed_ && pending_) {
        const bool close = confirmClose ? confirmClose() : [this] {
            QMessageBox box(this);
            box.setIcon(QMessageBox::Warning);
            box.setText(upload::wording("送信画面を閉じますか？", "Close the upload window?"));
            box.setInformativeText(upload::wording(
                "アップロードが中断されます。この画面内の一時停止・再開をご利用ください。"
                "PCの映像は残ります。",
                "The upload will be interrupted. Use pause and resume on this page instead. The movie stays "
                "on this computer."));
            QPushButton* back = box.addButton(upload::wording("送信画面に戻る", "Back to the upload"),
                                              QMessageBox::RejectRole);
            QPushButton* close =
                box.addButton(upload::wording("閉じる", "Close"), QMessageBox::DestructiveRole);
            box.setDefaultButton(back);
            box.exec();
            return box.clickedButton() == close;
        }();
        if (!close) {
            event->ignore();
            return;
        }
    }
    event->accept();
    windowWillClose();
    deleteLater();
}

void DQUploadWindow::windowWillClose() {
    if (closed_) return;
    closed_ = true;
    page()->triggerAction(QWebEnginePage::Stop);
    channel_->deregisterObject(bridge_);
    if (xmlFile_) upload::removeTimelineXml(*xmlFile_);
    VideoUpload::windows().remove(id_);
}

} // namespace zb

#include "DQUploadWindow.moc"

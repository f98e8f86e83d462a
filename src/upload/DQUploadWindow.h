#pragma once

// One upload window: the sharing service's own upload page in a browser view, shown only from
// the service's address, with a script bridge over which the page says it is ready and whether
// an upload runs. The window hands the page a small metadata record, answers the page's file
// inputs with the prepared files instead of a file panel, keeps an optional timeline XML in a
// private temporary folder while it is open, and asks before closing during an upload.

#include <QJsonObject>
#include <QUuid>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace zb {

class DQUploadPage;

class DQUploadWindow : public QWidget {
    Q_OBJECT

  public:
    // Throws std::runtime_error with the reason when the XML is too long or cannot be written.
    DQUploadWindow(const QString& app, const QString& title, const QString& file, std::int64_t size,
                   const std::optional<QString>& xml);
    ~DQUploadWindow() override;

    // Whether an address is the sharing service's upload origin (https, the configured host,
    // the default port, no user or password).
    static bool trusted(const QUrl& url);

    QUuid id() const { return id_; }
    const QString& file() const { return file_; }
    const std::optional<QString>& xmlFile() const { return xmlFile_; }
    const QJsonObject& metadata() const { return metadata_; }
    bool pending() const { return pending_; }
    QWebEngineView* web() const { return web_; }
    QWebEnginePage* page() const;

    // Hands the metadata to the page when the page shown is the service's.
    void sendMetadata();
    // Asks whether to close while an upload runs; true closes. Replaceable for tests.
    std::function<bool()> confirmClose;

  signals:
    // The page's "state" and "ready" messages, after they were handled.
    void pageMessage(const QString& event);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class DQUploadPage;
    friend class DQUploadBridge;
    void receive(const QVariant& body);
    // The input the page asked a file for (text, or null when none), told before its chooser
    // opens; answers the mark the chooser must carry among its accepted types to get a file.
    QString fileRequested(const QVariant& input);
    // The file a chooser gets, if any: only the one that carries the pending request's mark.
    QStringList answerFileChooser(const QStringList& acceptedTypes);
    void windowWillClose();

    QUuid id_;
    QString file_;
    std::optional<QString> xmlFile_;
    QJsonObject metadata_;
    bool pending_ = false;
    bool closed_ = false;
    struct RequestedFile {
        QString input; // the page's name of the input
        QString mark;  // the made-up media type its chooser carries
    };
    std::optional<RequestedFile> requestedFile_; // for the chooser the main frame opens next
    QWebEngineView* web_ = nullptr;
    QLabel* notice_ = nullptr;
    QWebChannel* channel_ = nullptr;
    QObject* bridge_ = nullptr;
};

} // namespace zb

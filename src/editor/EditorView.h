#pragma once

// The editor window's content once a project is open: header bar, organizer picker, the
// missing-media banner, the columns (library, workspace, inspector) with their dividers, the
// timeline panel and the status footer, on the window's own view state (EditorViewState).
//
// Panels of other features meet the window at named slots and are put there with the setters
// below; the window owns the slot, its size and whether it is shown, never the panel's
// internals. Until a feature installs its panel, a slot holds a stand-in: the viewer area shows
// the store's published preview image, the others an empty panel.
//
// Workspace column, top to bottom: the workspace bar, the viewer area (takes the free height),
// the transport rows. Panels find the window (and its view state and video output) from inside
// with EditorView::enclosing(widget) once they are placed.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QUrl;
class QVBoxLayout;

namespace zb {

class EditorStore;
class EditorViewState;
class ExportProgressSheet;
class HeaderBar;
class PanelDivider;
class VideoOutputController;

class EditorView : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize defaultSize{1440, 930};
    static constexpr QSize minimumWindowSize{1120, 760};

    explicit EditorView(EditorStore& store, QWidget* parent = nullptr);
    ~EditorView() override;

    EditorStore& store() const { return store_; }
    EditorViewState& viewState() const { return *viewState_; }
    HeaderBar& header() const { return *header_; }
    // Created the first time it is needed and kept for the window's life.
    VideoOutputController& videoOutput();
    // Replaces how the video output reaches screens and windows (tests hand in a fake).
    void setVideoOutput(std::unique_ptr<VideoOutputController> controller);

    // The window a widget placed in one of the slots belongs to; null when it is not placed.
    static EditorView* enclosing(const QWidget* widget);

    // ---- slots. Each setter takes ownership and replaces (deletes) what the slot held.
    void setLibraryWidget(QWidget* widget);
    void setWorkspaceBarWidget(QWidget* widget);
    void setViewerWidget(QWidget* widget);
    void setTransportWidget(QWidget* widget);
    // The inspector column's content (an InspectorColumn). Features put their sections into
    // its rows (src/inspector/InspectorSectionTable.cpp), never by replacing the column.
    void setInspectorWidget(QWidget* widget);
    void setTimelineWidget(QWidget* widget);
    // Shown only while the project holds organizer per-clip timelines.
    void setOrganizerPickerWidget(QWidget* widget);
    // The relink sheet: made when the store asks for it (`showingReconnect`); closing it writes
    // false back. Until one is installed the relink commands stay disabled.
    void setReconnectSheet(std::function<QDialog*(EditorStore&, QWidget* parent)> make);
    bool canReconnect() const { return bool(makeReconnectSheet_); }

    QWidget* libraryWidget() const { return library_; }
    QWidget* workspaceBarWidget() const { return workspaceBar_; }
    QWidget* viewerWidget() const { return viewer_; }
    QWidget* transportWidget() const { return transport_; }
    QWidget* inspectorWidget() const { return inspector_; }
    QWidget* timelineWidget() const { return timeline_; }

    // ---- what the window does with requests from outside
    // One "ZembroliteViewShortcut" notification; ignored unless `object` is this window's store.
    void handleViewShortcut(QObject* object, const QVariantMap& userInfo);
    // Files dropped on the workspace; false when the drop holds nothing.
    bool handleMediaDrop(const QList<QUrl>& urls);

    // The timeline panel's height for the current window height.
    int timelineHeight() const;

    QSize sizeHint() const override { return defaultSize; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildBanner();
    void buildFooter();
    void applyViewState();
    void fitSideColumns();
    void updateFromStore();
    void updateTexts();
    void updateSheets();
    void placeInSlot(QWidget*& current, QWidget* replacement, QVBoxLayout* slot, int stretch = 0);

    EditorStore& store_;
    EditorViewState* viewState_ = nullptr;
    std::unique_ptr<VideoOutputController> videoOutput_;
    std::function<QDialog*(EditorStore&, QWidget*)> makeReconnectSheet_;

    HeaderBar* header_ = nullptr;
    QWidget* organizerBox_ = nullptr;
    QVBoxLayout* organizerSlot_ = nullptr;
    QWidget* organizerPicker_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerCount_ = nullptr;
    QLabel* bannerNote_ = nullptr;
    QPushButton* relinkButton_ = nullptr;

    QWidget* libraryColumn_ = nullptr;
    QVBoxLayout* librarySlot_ = nullptr;
    QWidget* library_ = nullptr;
    PanelDivider* libraryDivider_ = nullptr;
    QWidget* workspace_ = nullptr;
    QVBoxLayout* workspaceRows_ = nullptr;
    QVBoxLayout* workspaceBarSlot_ = nullptr;
    QVBoxLayout* viewerSlot_ = nullptr;
    QVBoxLayout* transportSlot_ = nullptr;
    QWidget* workspaceBar_ = nullptr;
    QWidget* viewer_ = nullptr;
    QWidget* transport_ = nullptr;
    PanelDivider* inspectorDivider_ = nullptr;
    QScrollArea* inspectorColumn_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* inspectorBody_ = nullptr;
    QVBoxLayout* inspectorBodyLayout_ = nullptr;
    QWidget* timelineDividerLine_ = nullptr;
    PanelDivider* timelineDivider_ = nullptr;
    QWidget* timelineBox_ = nullptr;
    QVBoxLayout* timelineSlot_ = nullptr;
    QWidget* timeline_ = nullptr;
    QLabel* footerStatus_ = nullptr;
    // The display language the footer's height was measured for (0 none yet, 1 Japanese, 2 English).
    int footerMeasuredFor_ = 0;
    QLabel* footerVersion_ = nullptr;

    QDialog* reconnectSheet_ = nullptr;
    ExportProgressSheet* exportSheet_ = nullptr;
    std::int64_t seenTitleLibraryRequest_ = 0;
};

} // namespace zb

#pragma once

#include "model/GraphicKind.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zb {

class EditorStore;
class StudioMaterialRow;

// The library column of the editor window, where the user picks what to add. Four tabs, shown
// in the order materials, titles, video, transitions: the material kinds by section (with the
// tracking block on video clips, the scoreboard, pitch keying and the count of materials on the
// clip), the project's media, titles and transitions. Picking a kind arms the viewer's placement
// tool; the next clicks on the viewer place the material. The rows are made once and shown,
// hidden, enabled and highlighted from the store's state.
class LibrarySidebar : public QWidget {
    Q_OBJECT

  public:
    explicit LibrarySidebar(EditorStore& store, QWidget* parent = nullptr);

    // The tab by its stored number: 0 materials, 1 video, 2 titles, 3 transitions.
    int libraryTab() const { return tab_; }
    void setLibraryTab(int tab);

    // Arms the placement of a kind; `usePreset` asks for the kind's saved look.
    void pick(GraphicKind kind, bool usePreset);

    // Places of the libraries that other features bring (titles, transitions, saved looks,
    // names, the clip's material layers); empty until they are installed.
    QWidget* titlesHost() const { return titlesHost_; }
    QWidget* transitionsHost() const { return transitionsHost_; }
    QWidget* presetsHost() const { return presetsHost_; }
    QWidget* namesHost() const { return namesHost_; }
    QWidget* layersHost() const { return layersHost_; }

  signals:
    void libraryTabChanged(int tab);

  private:
    QWidget* buildMaterialsPage();
    QWidget* buildTrackingBlock(QWidget* parent);
    QWidget* buildVideoPage();
    QWidget* sectionHeader(const std::string& key, QWidget* parent);
    void showState();
    void showTracking();
    void showMedia();
    void showLanguage();

    EditorStore& store_;
    int tab_ = 0;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* tabs_;
    std::vector<QToolButton*> tabButtons_; // in display order
    QStackedWidget* pages_;
    // materials
    QLabel* prompt_;
    QWidget* tracking_;
    QToolButton* recordPitch_;
    QLabel* pitchRecorded_;
    QLabel* trackingHint_;
    QLabel* durationLabel_;
    QComboBox* duration_;
    QWidget* progressBox_;
    QProgressBar* progress_;
    QToolButton* stopAnalysis_;
    QWidget* targetBox_;
    QToolButton* targetPlayer_;
    QToolButton* targetBall_;
    QWidget* pickBox_;
    QLabel* pickPrompt_;
    QToolButton* pickDone_;
    QToolButton* pickCancel_;
    QWidget* presetsHost_;
    std::vector<std::pair<QLabel*, std::string>> headers_; // label and its Japanese key
    std::vector<StudioMaterialRow*> kindRows_;
    QWidget* namesHost_;
    QLabel* matchInfo_;
    StudioMaterialRow* scoreboard_;
    QToolButton* pitchKeying_;
    QLabel* onFrameCount_;
    QWidget* layersHost_;
    // video
    QToolButton* importVideo_;
    QLabel* dragHint_;
    QVBoxLayout* mediaList_;
    std::vector<std::string> shownMedia_; // ids and names of the rows shown
    // titles, transitions
    QWidget* titlesHost_;
    QWidget* transitionsHost_;
};

} // namespace zb

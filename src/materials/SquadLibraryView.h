#pragma once

// The player library window, "SQUAD / NAME": imports, the side and search filters, a grid of
// player tiles and the details sheet. Shown as a sheet of the editor window while the store's
// `squadLibraryPresented` is true; it changes the library and the document only through the
// store's player library commands.

#include "materials/SquadLibrary.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace zb {

class EditorStore;

// The players shown for a side and a search text: `available` in order, those of the side whose
// "name number team" contains the search, ignoring case (the search as typed, spaces included).
std::vector<SquadPlayer> shownSquadPlayers(const std::vector<SquadPlayer>& available, SquadSide side,
                                           const QString& search);
// "#7 · Blue", "#7", "Blue" or "".
std::string squadDetailsLine(const SquadPlayer& player);

class SquadLibraryView : public QDialog {
    Q_OBJECT

  public:
    // Opens a web address in the desktop's browser; tests hand in their own.
    using LinkOpener = std::function<void(const QUrl&)>;
    SquadLibraryView(EditorStore& store, LinkOpener openLink, QWidget* parent = nullptr);

    SquadSide side() const { return side_; }
    // Re-reads the store: texts, error line, tiles.
    void update();

  public slots:
    // Escape and the window's close button end the presentation; the editor window closes it.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildTiles();
    void layOutTiles();
    void editDetails(const SquadPlayer& player);

    EditorStore& store_;
    LinkOpener openLink_;
    SquadSide side_ = SquadSide::home;
    QPushButton* link_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* addImages_ = nullptr;
    QButtonGroup* sides_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* error_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    std::vector<QWidget*> tiles_;
    std::vector<SquadPlayer> shown_;
    bool shownApplyToSelected_ = false;
    int columns_ = 0;
    std::vector<QWidget*> fillers_; // empty cells completing a short first row
};

} // namespace zb

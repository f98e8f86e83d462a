#pragma once

// The sheet in which the user refines one player material's cut-out by hand. It keeps an edited
// copy of the material with an undo history of its own and writes it back only on "Apply
// corrections", as one undo step of the document. Shown while the store's cut-out editing is on.

#include "clips/RepairViewport.h"
#include "model/Graphic.h"
#include "model/Model.h"

#include <QDialog>
#include <QImage>

#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace zb {

class CutoutBrushView;
class EditorStore;

class CutoutEditorSheet : public QDialog {
    Q_OBJECT

  public:
    // The sheet on the store's selected material, clip, medium, playhead frame and base frame.
    // Call only when `canOpen` holds.
    CutoutEditorSheet(EditorStore& store, QWidget* parent);
    static bool canOpen(const EditorStore& store);

    const Graphic& draft() const { return draft_; }
    double zoom() const { return zoom_; }
    CutoutBrushView* brushView() const { return brush_; }

    // Escape cancels: the document is left as it was.
    void reject() override;

  protected:
    // Space held anywhere in the sheet pans the picture, whichever control has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool erasing() const;
    void reload();
    void addStroke(const ProtectionStroke& stroke);
    void undoStroke();
    void expand();
    void apply();
    void setTexts();
    void showState();

    EditorStore& store_;
    Uuid segmentID_;
    Media media_;
    std::int64_t frame_ = 0;
    std::optional<QImage> base_;
    Graphic draft_;
    std::vector<Graphic> history_;
    ProtectionStroke::Mode mode_ = ProtectionStroke::Mode::erase;
    double width_ = 14;
    bool original_ = false;
    double zoom_ = 1;
    RepairBackground background_ = RepairBackground::checker;
    bool before_ = false;
    int reset_ = 0;
    QImage source_;
    QImage automatic_;
    std::string message_;

    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QPushButton* eraseMode_ = nullptr;
    QPushButton* restoreMode_ = nullptr;
    QPushButton* originalToggle_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QLabel* zoomValue_ = nullptr;
    QPushButton* fit_ = nullptr;
    QLabel* backgroundLabel_ = nullptr;
    QButtonGroup* backgrounds_ = nullptr;
    QPushButton* beforeToggle_ = nullptr;
    QLabel* panHint_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QLabel* widthValue_ = nullptr;
    QStackedWidget* canvasSlot_ = nullptr;
    CutoutBrushView* brush_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* expand_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Keeps the sheet shown exactly while the store's cut-out editing is on, over `window`, and
// tells the store that a sheet is there (without one the mode is never entered).
void installCutoutEditor(EditorStore& store, QWidget* window);

} // namespace zb

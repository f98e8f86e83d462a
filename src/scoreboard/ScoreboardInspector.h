#pragma once

// The inspector of a selected scoreboard: design, team names and scores at the playhead, the
// period label, the match clock and whether it runs, the board's colours, and the copy to every
// clip of the same video.
//
// The panel holds no document data: every control shows what the store holds for the selected
// material when the store signals a change, and every change goes to the store at once. Look
// changes (design, names, period, colours) edit the material, one undo step per change (a typed
// name or period per editing session, the colours picked in an open panel together); scores,
// the clock, the running switch and the copy go through the scoreboard commands. Only the typed
// text of the match-time and score fields is the panel's own until it is submitted.
// Main thread only.

#include "inspector/SectionControls.h"
#include "model/Primitives.h"
#include "model/Uuid.h"
#include "scoreboard/Scoreboard.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zb {

class EditorStore;
class WrappingToggle;

namespace scoreboard_detail {
class ScoreEditor;
} // namespace scoreboard_detail
class StudioColorWell;

class ScoreboardInspector : public QWidget {
    Q_OBJECT

  public:
    // The colour fields a picker writes.
    enum class ColorKey { home, away, clock, clockText, text };

    explicit ScoreboardInspector(EditorStore& store, QWidget* parent = nullptr);
    ~ScoreboardInspector() override;

    // Stores a picked colour in one field, as the picker does with each colour it delivers.
    void pickColor(ColorKey key, const QColor& color);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build();
    void showTexts();
    // Stacks what does not fit side by side at the present width.
    void arrange();
    // Re-reads the store into the controls (no control reports this as an edit).
    void showStore();
    void update(const std::function<void(ScoreboardSettings&)>& change);
    void applyClock();
    void resetClock();
    void nameEdited(bool home, const QString& text);
    void periodEdited(const QString& text);

    EditorStore& store_;
    // The home name, the away name and the period: one undo step per editing session each.
    TypingSession typing_[3];
    std::optional<Uuid> shownGraphic_;
    bool clockError_ = false;

    QLabel* designHeading_ = nullptr;
    QPushButton* classicButton_ = nullptr;
    QPushButton* twoTierButton_ = nullptr;
    QBoxLayout* segments_ = nullptr;
    QLabel* homeHeading_ = nullptr;
    QLabel* awayHeading_ = nullptr;
    QLineEdit* homeName_ = nullptr;
    QLineEdit* awayName_ = nullptr;
    scoreboard_detail::ScoreEditor* homeScore_ = nullptr;
    scoreboard_detail::ScoreEditor* awayScore_ = nullptr;
    QLabel* scoreHint_ = nullptr;
    QPushButton* removeChange_ = nullptr;
    QLabel* periodHint_ = nullptr;
    QLineEdit* period_ = nullptr;
    QLabel* clockHeading_ = nullptr;
    QLineEdit* clockField_ = nullptr;
    QPushButton* clockSet_ = nullptr;
    QLabel* clockHint_ = nullptr;
    WrappingToggle* running_ = nullptr;
    StudioColorWell* homeColor_ = nullptr;
    StudioColorWell* awayColor_ = nullptr;
    StudioColorWell* clockColor_ = nullptr;
    StudioColorWell* clockTextColor_ = nullptr;
    QPushButton* restoreClockText_ = nullptr;
    StudioColorWell* textColor_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* applyLabel_ = nullptr;
    QLabel* applyHint_ = nullptr;
};

} // namespace zb

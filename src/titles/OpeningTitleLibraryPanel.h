#pragma once

// The Titles tab of the library: one card per title style (a live miniature, its name and a
// summary), the bottom caption alone on top, then the upper-right and opening sections of ten.
// A card's menu adds its title over the selected clip at the playhead or as a black title clip.
// Holds no document data: every card action records the style in the store first, and the panel
// re-reads the store on every change. Main thread only.

#include "titles/OpeningTitleStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;

namespace zb {

class EditorStore;
class OpeningTitlePreview;
class TimelineCanvas;

class OpeningTitleCard : public QWidget {
    Q_OBJECT

  public:
    explicit OpeningTitleCard(OpeningTitleStyle style, QWidget* parent = nullptr);

    OpeningTitleStyle style() const { return style_; }
    OpeningTitlePreview* preview() const { return preview_; }
    bool current() const { return current_; }
    void setCurrent(bool current);
    void setCanOverlay(bool canOverlay) { canOverlay_ = canOverlay; }
    // Ends any press or drag of this card, removing the timeline's feedback and the floating
    // preview; safe at any time.
    void cancelDrag();
    // Texts in the given display language (the library reads it once for all its cards).
    void retranslate(bool english);
    // The card's menu: the overlay entry (disabled without a selected clip) and the black clip.
    QMenu* makeMenu(QWidget* parent);

    // Pointer travel, in points, after which a press becomes a drag.
    static constexpr double dragThreshold = 4;
    bool dragging() const { return dragging_; }
    // The picture that follows the pointer while the drag is over no drop place; null otherwise.
    QWidget* floatingPreview() const { return floating_; }
    // The floating preview's size, and its offset from the pointer (right and down).
    static constexpr QSize floatingSize{170, 96};
    static constexpr QPoint floatingOffset{16, 18};

    std::function<void()> onSelect;
    std::function<void()> onBeginDrag;
    std::function<void()> onOverlay;
    std::function<void()> onInsert;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void openMenu(QPoint globalPoint);
    // The timeline of the press still takes this drag: same window, same open project, and
    // titles can be added.
    bool destinationValid() const;
    void showFloating(QPointF global);
    void hideFloating();

    OpeningTitleStyle style_;
    OpeningTitlePreview* preview_;
    QLabel* name_;
    QLabel* hand_;
    QLabel* summary_;
    bool current_ = false;
    bool canOverlay_ = false;
    std::optional<QPointF> pressedAt_; // in the card, which stays put while it drags
    bool dragging_ = false;
    QPointer<TimelineCanvas> destination_;
    QPointer<QWidget> dragWindow_;
    // The store's import epoch at the press (empty without a store): the open project.
    QString projectSession_;
    QPointer<QWidget> floating_;
};

class OpeningTitleLibrary : public QWidget {
    Q_OBJECT

  public:
    explicit OpeningTitleLibrary(
        EditorStore& store, std::function<void()> onBeginDrag = [] {}, QWidget* parent = nullptr);

    static const std::vector<OpeningTitleStyle>& topStyles();
    static const std::vector<OpeningTitleStyle>& cornerStyles();
    static const std::vector<OpeningTitleStyle>& openingStyles();

    const std::vector<OpeningTitleCard*>& allCards() const { return cards_; }
    OpeningTitleCard* card(OpeningTitleStyle style) const;
    QToolButton* cornerToggle() const { return cornerToggle_; }
    QToolButton* openingToggle() const { return openingToggle_; }
    bool cornerExpanded() const { return cornerExpanded_; }
    bool openingExpanded() const { return openingExpanded_; }

    // The card actions, also reached as the card's accessibility actions.
    void overlayAction(OpeningTitleStyle style);
    void insertAction(OpeningTitleStyle style);

    std::function<void()> onBeginDrag;

  private:
    QWidget* cards(const std::vector<OpeningTitleStyle>& styles);
    void showStore();

    EditorStore& store_;
    QLabel* heading_ = nullptr;
    QLabel* hint_ = nullptr;
    QToolButton* cornerToggle_ = nullptr;
    QToolButton* openingToggle_ = nullptr;
    QWidget* cornerBody_ = nullptr;
    QWidget* openingBody_ = nullptr;
    bool openingExpanded_ = true;
    bool cornerExpanded_ = true;
    std::vector<OpeningTitleCard*> cards_;
};

} // namespace zb

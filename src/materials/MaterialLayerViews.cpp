// The ON FRAME list. Rows are kept and updated in place on the store's signals (a drag in
// progress keeps its row widget), and placed by hand at a fixed pitch so the dragged row can
// leave its slot and float above the others. A drag is given up whenever what it was measured
// against changes: the clip, the list, or whether layers may be edited at all.

#include "materials/MaterialLayerViews.h"

#include "app/MaterialSwatch.h"
#include "app/StudioDesign.h"
#include "editor/EditorSymbols.h"
#include "materials/MaterialLayerEditing.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include <QContextMenuEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zb {

// The order of the tests decides: a tracking name wins over the kind, and an image or timeline
// text is recognised before the general kind name. A name material without a style is labelled as
// a tag.
std::string materialLayerName(const Graphic& g) {
    if (g.ringTrack) return g.trackingName();
    if (g.kind == GraphicKind::name) return title(g.nameStyle.value_or(NameStyle::tag));
    // Images and timeline texts are title graphics too: named by what they show, so several of
    // them and the titles can be told apart.
    if (g.imageMaterial) return L10n::text("画像");
    if (g.kind == GraphicKind::text || g.timelineText) return g.text;
    return displayName(g.kind);
}

// With four rows and source index 1, a translation of 58 is 1.49 pitches and gives 2, while 59 is
// 1.51 and gives 3. Dragging further still gives 3, the last row.
int MaterialLayerDrag::targetIndex() const {
    const double steps = std::round(translation / pitch); // halves away from zero
    // An empty list makes this -1; the max below keeps the upper bound from dropping under the
    // lower one, which std::clamp does not allow. A translation that is not finite counts as no
    // steps.
    const double last = static_cast<double>(originalIDs.size()) - 1;
    return static_cast<int>(
        std::clamp(sourceIndex + (std::isfinite(steps) ? steps : 0), 0.0, std::max(last, 0.0)));
}

// ---------------------------------------------------------------- row

MaterialLayerRow::MaterialLayerRow(MaterialLayerLibraryView& list, QWidget* parent)
    : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("materialLayerRow"));
    setFixedHeight(MaterialLayerLibraryView::rowHeight);
    setCursor(Qt::OpenHandCursor);
}

QString MaterialLayerRow::name() const {
    return toQString(name_);
}

// Compares the new state with what the row last showed and touches only what differs. The fields
// are stored after the comparisons, since these need the old values.
void MaterialLayerRow::setMaterial(const Graphic& graphic, bool own, bool selected) {
    // Runs for every row on every store change: texts are set only when they change, from the
    // list's copies made once per language (reading the language setting is not free).
    const int epoch = list_.languageEpoch();
    // Built on every call because the words of a text can change while its id and kind stay the
    // same.
    std::string name = materialLayerName(graphic);
    if (shown_ && own == own_ && selected == selected_ && epoch == languageEpoch_ && graphic.id == id_ &&
        graphic.kind == kind_ && name == name_)
        return;
    if (!shown_ || epoch != languageEpoch_ || graphic.kind != kind_) {
        setToolTip(list_.rowToolTip());
        setAccessibleName(toQString(displayName(graphic.kind)));
    }
    // A new row has epoch 0 while the list is at 1 or more before it creates any row, so the first
    // call sets the description and cursor too.
    if (epoch != languageEpoch_ || selected != selected_)
        setAccessibleDescription(list_.selectionText(selected));
    if (own != own_ || epoch != languageEpoch_) setCursor(own ? Qt::OpenHandCursor : Qt::ArrowCursor);
    id_ = graphic.id;
    kind_ = graphic.kind;
    name_ = std::move(name);
    shown_ = true;
    own_ = own;
    selected_ = selected;
    languageEpoch_ = epoch;
    QWidget::update();
}

// placeRows() calls this for every shown row on each pointer move, so the early return also
// prevents a new shadow each time.
void MaterialLayerRow::setDragged(bool dragged) {
    if (dragged_ == dragged) return;
    dragged_ = dragged;
    if (dragged) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.4f));
        shadow->setBlurRadius(5);
        shadow->setOffset(0, 2);
        setGraphicsEffect(shadow);
        raise();
    } else {
        // The widget owns its effect, so passing null deletes the shadow.
        setGraphicsEffect(nullptr);
    }
    QWidget::update();
}

void MaterialLayerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the 1-point outline of a dragged row inside the widget instead of
    // clipping half of it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = Studio::continuousRoundedRect(box, 4);
    QColor fill = QColor::fromRgbF(1, 1, 1, 0.025f);
    // Being dragged takes precedence over being selected; the selection then still shows in the
    // outline and the text colour.
    if (dragged_)
        fill = Studio::panel();
    else if (selected_) {
        fill = Studio::selection();
        fill.setAlphaF(0.22f);
    }
    p.fillPath(shape, fill);
    if (dragged_) p.strokePath(shape, QPen(Studio::selection(), 1));

    const QColor ink = selected_ ? Studio::selection() : Studio::primaryText();
    // The left edge of the next element: the icon sits at 6, the swatch at 24 and the text at 54.
    // With 6 kept free at the right, a row 120 wide leaves 60 for the name.
    double x = 6;
    const double mid = height() / 2.0;
    // A material of the current clip gets the drag handle; others get the link icon, and
    // rowMoved() refuses to drag them.
    const QIcon lead = editorSymbol(own_ ? "line.3.horizontal" : "link", Studio::secondaryText());
    lead.paint(&p, QRect(int(x), int(mid - 6), 12, 12));
    x += 12 + 6;
    const QSize swatch(24, 22);
    p.drawPixmap(QPointF(x, mid - swatch.height() / 2.0),
                 materialSwatchPixmap(kind_, selected_, swatch, devicePixelRatioF()));
    x += swatch.width() + 6;
    p.setPen(ink);
    p.setFont(Studio::font(10, QFont::Medium));
    const QRectF textBox(x, 0, width() - x - 6, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name(), Qt::ElideRight, int(textBox.width())));
}

void MaterialLayerRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global coordinates are needed because the row itself moves during a drag, which would shift
    // local ones under a resting pointer.
    list_.rowPressed(this, event->globalPosition());
}

void MaterialLayerRow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    list_.rowMoved(this, event->globalPosition());
}

void MaterialLayerRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    list_.rowReleased(this, event->globalPosition());
}

// exec() returns once the menu is closed. The menu is a child of the list and would otherwise stay
// until the list is destroyed, so it is deleted here after use.
void MaterialLayerRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = list_.contextMenu(this);
    menu->exec(event->globalPos());
    menu->deleteLater();
}

// ---------------------------------------------------------------- list

MaterialLayerLibraryView::MaterialLayerLibraryView(EditorStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("materialLayerList"));
    // Header, rows and drop line are in no layout of the list; placeRows() sets their geometry.
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("materialLayerList.header"));
    auto* line = new QHBoxLayout(header_);
    line->setContentsMargins(0, 0, 0, 3);
    line->setSpacing(4);
    headerIcon_ = new QLabel(header_);
    headerIcon_->setPixmap(
        editorSymbol("square.3.layers.3d.top.filled", Studio::secondaryText()).pixmap(QSize(11, 11)));
    line->addWidget(headerIcon_);
    headerText_ = new QLabel(header_);
    headerText_->setObjectName(QStringLiteral("materialLayerList.headerText"));
    headerText_->setFont(Studio::font(9));
    Studio::setTextRole(headerText_, Studio::TextRole::secondary);
    line->addWidget(headerText_);
    line->addStretch(1);

    dropLine_ = new QWidget(this);
    dropLine_->setObjectName(QStringLiteral("materialLayerList.dropLine"));
    // The line is raised above the rows, so it has to let pointer input through to them.
    dropLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropLine_->setAutoFillBackground(true);
    QPalette palette = dropLine_->palette();
    palette.setColor(QPalette::Window, Studio::selection());
    dropLine_->setPalette(palette);
    dropLine_->hide();

    connect(&store_, &EditorStore::changed, this, &MaterialLayerLibraryView::refresh);
    connect(&store_, &EditorStore::playheadMoved, this, &MaterialLayerLibraryView::refresh);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this,
            &MaterialLayerLibraryView::showLanguage);
    // Ends in refresh(), so this one call sets the texts and creates the first rows.
    showLanguage();
}

std::vector<MaterialLayerRow*> MaterialLayerLibraryView::rows() const {
    return {rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(shown_)};
}

// The list can hold materials the current clip does not. Those are shown but cannot be dragged or
// moved by the menu. Without a clip the answer is false for every id.
bool MaterialLayerLibraryView::ownsMaterial(const Uuid& id) const {
    const Segment* clip = store_.segment();
    return clip && std::ranges::any_of(clip->graphics, [&](const Graphic& g) { return g.id == id; });
}

void MaterialLayerLibraryView::showLanguage() {
    headerText_->setText(toQString(L10n::text("上にある素材が最前面")));
    rowToolTip_ = toQString(L10n::text("ドラッグで表示順を変更。上にある素材が手前に表示されます。"));
    selectedText_ = toQString(L10n::choose("選択中", "Selected"));
    notSelectedText_ = toQString(L10n::choose("未選択", "Not selected"));
    // Has to change before refresh(), as the rows compare it with their own copy to see that their
    // texts are out of date.
    ++languageEpoch_;
    refresh();
}

// Brings the rows in line with the store. Row i shows the i-th material from the front, so a drag
// can only go on while ids and order are unchanged; then the dragged material keeps its widget.
void MaterialLayerLibraryView::refresh() {
    const std::vector<Graphic> list = materialLayersFrontToBack(store_);
    std::vector<Uuid> ids;
    ids.reserve(list.size());
    for (const Graphic& g : list)
        ids.push_back(g.id);
    const Segment* clip = store_.segment();
    const std::optional<Uuid> clipID = clip ? std::optional(clip->id) : std::nullopt;
    // Done before the rows are reassigned, so that the lifted row returns to its slot while it
    // still shows the dragged material.
    if (drag_ && (ids != drag_->originalIDs || clipID != drag_->segmentID || !canEditMaterialLayers(store_)))
        endDrag();
    ids_ = std::move(ids);
    clipID_ = clipID;

    // Rows are added but not removed when the list shrinks; spare ones are hidden below. A
    // pressed_ pointer therefore stays valid across a refresh.
    while (rows_.size() < list.size())
        rows_.push_back(new MaterialLayerRow(*this, this));
    shown_ = list.size();
    const auto& selected = store_.selectedGraphic();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i >= shown_) {
            rows_[i]->hide();
            continue;
        }
        rows_[i]->setMaterial(list[i], ownsMaterial(list[i].id), selected && *selected == list[i].id);
        rows_[i]->setVisible(true);
    }
    header_->setVisible(shown_ > 0);
    // Follows setMaterial(), because the lifted row is found by the id it shows.
    placeRows();
    // The size hint depends on the number of rows, so the surrounding layout has to ask for it
    // again.
    updateGeometry();
}

QSize MaterialLayerLibraryView::sizeHint() const {
    // An empty list takes up no room, header included.
    if (shown_ == 0) return {0, 0};
    // The last row has no gap after it: three rows take 3 * 39 - 3 = 114.
    const int rowsHeight = static_cast<int>(shown_) * (rowHeight + spacing) - spacing;
    return {120, header_->sizeHint().height() + spacing + rowsHeight};
}

// Sets the geometry of everything in the list, with or without a drag. It is called again after
// each change of drag_, the rows or the width, and works out all positions anew, so nothing has to
// be undone when a drag ends.
void MaterialLayerLibraryView::placeRows() {
    const int top = header_->sizeHint().height() + spacing;
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    for (std::size_t i = 0; i < shown_; ++i) {
        MaterialLayerRow* row = rows_[i];
        int y = top + static_cast<int>(i) * (rowHeight + spacing);
        const bool lifted = drag_ && row->graphicID() == drag_->graphicID;
        // The row follows the pointer even past the ends of the list; only the drop target is kept
        // inside.
        if (lifted) y += static_cast<int>(std::lround(drag_->translation));
        row->setGeometry(0, y, width(), rowHeight);
        row->setDragged(lifted);
    }
    if (drag_) {
        // setDragged() raises the row only when its state changes, so its place on top is renewed
        // on later passes here.
        for (MaterialLayerRow* row : rows())
            if (row->dragged()) row->raise();
    }
    const int target = drag_ ? drag_->targetIndex() : -1;
    if (!drag_ || target == drag_->sourceIndex) {
        dropLine_->hide();
        return;
    }
    const int rowTop = top + target * (rowHeight + spacing);
    // The line marks the outer edge of the target row: its top when moving up, its bottom when
    // moving down. Dragging row 0 to row 2 puts it at top + 78 + 34, the last 2 points of that
    // row.
    dropLine_->setGeometry(0, target < drag_->sourceIndex ? rowTop : rowTop + rowHeight - 2, width(), 2);
    dropLine_->show();
    dropLine_->raise();
}

QMenu* MaterialLayerLibraryView::contextMenu(MaterialLayerRow* row) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("materialLayerMenu"));
    // Copied, so the entries keep to this material even if a refresh gives the row another one
    // while the menu is open.
    const Uuid id = row->graphicID();
    const bool enabled = canEditMaterialLayers(store_) && ownsMaterial(id);
    static constexpr const char* icons[] = {"arrow.up.to.line", "arrow.up", "arrow.down",
                                            "arrow.down.to.line"};
    for (std::size_t i = 0; i < allMaterialLayerActions.size(); ++i) {
        const MaterialLayerAction action = allMaterialLayerActions[i];
        QAction* item =
            menu->addAction(editorSymbol(icons[i], Studio::primaryText()), toQString(title(action)));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, id, action] {
            // The move below is given no id and acts on the selection, so the row's material has
            // to be selected first.
            selectGraphicForEditing(store_, id);
            moveMaterialLayer(store_, action);
        });
    }
    return menu;
}

// Only records the press. Whether it is a tap or a drag is settled by the distance travelled
// before the release.
void MaterialLayerLibraryView::rowPressed(MaterialLayerRow* row, QPointF global) {
    pressed_ = row;
    pressPoint_ = global;
    moved_ = false;
}

void MaterialLayerLibraryView::rowMoved(MaterialLayerRow* row, QPointF global) {
    if (pressed_ != row) return;
    const QPointF delta = global - pressPoint_;
    // Measured in any direction: 4 across and 5 down is 6.4 and starts a drag, 4 and 4 is 5.7 and
    // does not. Once moved_ is set the threshold no longer applies, so the row can be brought back
    // close to its start.
    if (!moved_ && std::hypot(delta.x(), delta.y()) < minimumDragDistance) return;
    moved_ = true;
    const Uuid id = row->graphicID();
    // Checked on every move, since the store can change during a drag. moved_ stays set, so the
    // release that follows is not taken for a tap.
    if (!canEditMaterialLayers(store_) || !store_.segment() || !ownsMaterial(id)) {
        endDrag();
        return;
    }
    if (!drag_) {
        const auto it = std::ranges::find(ids_, id);
        if (it == ids_.end()) return;
        // Keeps the order and clip as they are now; refresh() and rowReleased() compare against
        // this snapshot before the drag may go on or take effect.
        drag_ = MaterialLayerDrag{store_.segment()->id, id, ids_, static_cast<int>(it - ids_.begin()), 0};
        store_.setRate(0);
        store_.movementPreviewID.reset();
        selectGraphicForEditing(store_, id);
        store_.setTool(std::nullopt);
        store_.pendingPoints.clear();
        store_.markChanged();
    }
    if (drag_->graphicID == id && drag_->segmentID == store_.segment()->id) {
        // Taken from the press point rather than the previous move, so no error adds up. Sideways
        // travel counts for the threshold only.
        drag_->translation = delta.y();
        placeRows();
    }
}

// Ends the press either as a tap, which selects, or as a drop, which reorders. A drop takes effect
// only if the clip, the list and the right to edit still match what the drag started from.
void MaterialLayerLibraryView::rowReleased(MaterialLayerRow* row, QPointF global) {
    if (pressed_ != row) return;
    pressed_ = nullptr;
    if (!moved_) {
        // A tap: the row's material becomes the one being edited, with no tool armed.
        selectGraphicForEditing(store_, row->graphicID());
        store_.setTool(std::nullopt);
        store_.pendingPoints.clear();
        store_.markChanged();
        return;
    }
    // The drag was given up before the release, so there is nothing to drop.
    if (!drag_) return;
    // Copied because endDrag() clears drag_. Ending it before the move puts the rows back in their
    // slots and keeps the resulting refresh from meeting an outdated drag.
    MaterialLayerDrag drag = *drag_;
    endDrag();
    if (drag.graphicID != row->graphicID()) return;
    // The release point decides, as it may differ from that of the last move event.
    drag.translation = (global - pressPoint_).y();
    const Segment* clip = store_.segment();
    if (!canEditMaterialLayers(store_) || !clip || clip->id != drag.segmentID) return;
    std::vector<Uuid> now;
    for (const Graphic& g : materialLayersFrontToBack(store_))
        now.push_back(g.id);
    const int target = drag.targetIndex();
    // The target index picks an id from the original list, so it means the right neighbour only
    // while the list is the same.
    if (now != drag.originalIDs || target == drag.sourceIndex) return;
    // Moving up lands in front of the target row, moving down behind it, so the material takes the
    // target's index. In [A, B, C], C dropped on row 0 gives [C, A, B], and A dropped on row 2
    // gives [B, C, A].
    moveMaterialLayer(store_, drag.graphicID, drag.originalIDs[static_cast<std::size_t>(target)],
                      target < drag.sourceIndex, drag.segmentID);
}

// Drops the drag without changing the order; placeRows() then returns the row to its slot, removes
// its shadow and hides the line.
void MaterialLayerLibraryView::endDrag() {
    if (!drag_) return;
    drag_.reset();
    placeRows();
}

// The rows get their width from placeRows() alone, so each resize has to run it.
void MaterialLayerLibraryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void MaterialLayerLibraryView::hideEvent(QHideEvent* event) {
    endDrag();
    // A hidden list may get no release. Forgetting the press makes rowMoved() and rowReleased()
    // ignore whatever still arrives for it.
    pressed_ = nullptr;
    QWidget::hideEvent(event);
}

} // namespace zb

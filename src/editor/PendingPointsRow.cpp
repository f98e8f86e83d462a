/*
 * Builds the strip with the point count and its two buttons, and keeps it in step with the store.
 * The store's change signal and the language signal both end in showState, which reads the points,
 * the tool and the protection request afresh, so no copy of them is held here. Two levels of
 * visibility work together: the outer widget decides whether the strip takes room in the window,
 * the inner content_ whether anything is seen in it.
 */
#include "editor/PendingPointsRow.h"

#include "app/StudioDesign.h"
#include "canvas/CanvasCommit.h"
#include "editor/EditorFeatures.h"
#include "editor/WorkspaceRules.h"
#include "model/AppLanguage.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zb {

namespace {} // namespace

PendingPointsRow::PendingPointsRow(EditorStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("pendingPointsRow"));
    setFixedHeight(rowHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("pendingPoints.content"));
    outer->addWidget(content_);
    auto* layout = new QHBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    const QFont caption = Studio::font(Studio::TextStyle::caption);
    count_ = new QLabel(content_);
    count_->setObjectName(QStringLiteral("pendingPoints.count"));
    count_->setFont(caption);
    done_ = new QToolButton(content_);
    done_->setObjectName(QStringLiteral("pendingPoints.done"));
    done_->setFont(caption);
    // Without a focus policy a click leaves the keyboard focus where it was, so placing points and
    // pressing keys can go on undisturbed.
    done_->setFocusPolicy(Qt::NoFocus);
    done_->setEnabled(EditorFeatures::commitGraphic);
    cancel_ = new QToolButton(content_);
    cancel_->setObjectName(QStringLiteral("pendingPoints.cancel"));
    cancel_->setFont(caption);
    cancel_->setFocusPolicy(Qt::NoFocus);
    for (QToolButton* b : {done_, cancel_})
        b->setMaximumHeight(rowHeight);
    layout->addWidget(count_);
    layout->addWidget(done_);
    layout->addWidget(cancel_);
    layout->addStretch(1);

    connect(done_, &QToolButton::clicked, this, [this] { commitGraphic(store_); });
    connect(cancel_, &QToolButton::clicked, this, &PendingPointsRow::cancel);
    connect(&store_, &EditorStore::changed, this, &PendingPointsRow::showState);
    connect(&AppLanguage::shared(), &AppLanguage::selectionChanged, this, &PendingPointsRow::showLanguage);
    // Sets the button texts and, through showState, the first visibility and count.
    showLanguage();
}

void PendingPointsRow::showLanguage() {
    done_->setText(toQString(L10n::text("確定 ↵")));
    cancel_->setText(toQString(L10n::text("中止 Esc")));
    showState();
}

void PendingPointsRow::setKeepsRoom(bool keeps) {
    keepsRoom_ = keeps;
    showState();
}

void PendingPointsRow::showState() {
    const bool shown = showsPendingPoints(store_.pendingPoints.size(), store_.calibration());
    content_->setVisible(shown);
    // Where the row gives its room back while empty, it takes it when a placement can begin
    // (a tool armed, a protection area asked for), not at the first click: the picture keeps its
    // place and size under the pointer from the first click to the last.
    const bool placing = store_.tool() || store_.protecting();
    // A hidden widget gives its height back to the layout. With keepsRoom_ false and no points,
    // the row is hidden until a tool is armed; then it stands 20 high with content_ still hidden.
    setVisible(shown || keepsRoom_ || placing);
    if (shown) count_->setText(toQString(pendingPointsText(store_.pendingPoints.size())));
}

void PendingPointsRow::cancel() {
    // Clearing the points alone would leave the tool or the protection request set, and `placing`
    // in showState would keep the row open.
    store_.pendingPoints.clear();
    store_.setTool(std::nullopt);
    store_.setProtecting(false);
    store_.markChanged();
}

} // namespace zb

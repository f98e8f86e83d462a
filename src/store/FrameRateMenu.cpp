/*
 * Offers the project frame rate as a drop-down button that holds no rate of its own. Picking an
 * entry calls the store's setFrameRate(), with no value for automatic; the store's changed signal
 * then brings update() round to redraw the label from the project settings.
 */
#include "store/FrameRateMenu.h"

#include "model/FrameRate.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "store/EditorStore.h"

#include <QMenu>

namespace zb {

namespace {

} // namespace

FrameRateMenu::FrameRateMenu(EditorStore& store, QWidget* parent) : QToolButton(parent), store_(store) {
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    automatic_ = menu->addAction(QString());
    connect(automatic_, &QAction::triggered, this, [this] { store_.setFrameRate(std::nullopt); });
    for (const FrameRate& preset : FrameRate::presets()) {
        QAction* item = menu->addAction(toQString(frameRateText(preset)));
        // The preset is captured by value, because the handler runs long after the loop variable
        // is gone.
        connect(item, &QAction::triggered, this, [this, preset] { store_.setFrameRate(preset); });
    }
    menu->addSeparator();
    note_ = menu->addAction(QString());
    // Disabled, so it reads as a line of text and cannot be picked.
    note_->setEnabled(false);
    setMenu(menu);
    connect(&store_, &EditorStore::changed, this, &FrameRateMenu::update);
    // The actions were created with empty texts; this first call fills them in.
    update();
}

void FrameRateMenu::update() {
    // The language may have changed since the last update, so every text is set anew.
    setText(toQString(frameRateLabel(store_.project.frameRateSettings)));
    setToolTip(toQString(L10n::choose("プロジェクトのフレームレート。既存プロジェクトは30fpsを維持します。",
                                      "Project frame rate. Existing projects retain 30 fps.")));
    automatic_->setText(toQString(L10n::choose("自動（最初の映像）", "Automatic (first video)")));
    note_->setText(
        toQString(L10n::choose("元映像の速度は変更しません", "Does not change source playback speed")));
    setEnabled(!store_.exporting && !store_.projectBusy());
}

} // namespace zb

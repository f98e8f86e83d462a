/*
 * A modal dialog edits one player through text fields and a row of exclusive side buttons built in
 * the constructor. Saving runs from the fields into a copy of the player, through the length
 * limits, to the caller's save callback, and only a result without an error text replaces the held
 * player and closes the dialog. The Save button follows the name field, since a blank name is
 * never passed on.
 */
#include "materials/SquadPlayerDetailsSheet.h"

#include "app/StudioDesign.h"
#include "materials/SquadLibraryFiles.h"
#include "model/Localization.h"
#include "model/QtText.h"
#include "model/TextCount.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zb {

SquadPlayer withinPlayerLimits(SquadPlayer player) {
    using namespace SquadLibrary;
    player.name = firstCharacters(player.name, maxNameCharacters, maxNameBytes);
    player.number = firstCharacters(player.number, maxNumberCharacters, maxNumberBytes);
    player.teamName = firstCharacters(player.teamName, maxTeamNameCharacters, maxTeamNameBytes);
    return player;
}

// The colour goes in twice: as red, green and blue for the translucent fill, and as a colour name
// that fills both %4 places, the text and the border. Unchecked segments keep their ordinary look.
void styleSideSegment(QPushButton* segment) {
    const QColor selection = Studio::selection();
    segment->setStyleSheet(QStringLiteral("QPushButton:checked { background: rgba(%1,%2,%3,70); color: %4;"
                                          " border: 1px solid %4; }")
                               .arg(selection.red())
                               .arg(selection.green())
                               .arg(selection.blue())
                               .arg(selection.name()));
}

SquadPlayerDetails::SquadPlayerDetails(SquadPlayer player, Save save, QWidget* parent)
    : QDialog(parent), player_(std::move(player)), save_(std::move(save)) {
    setObjectName("squadPlayerDetails");
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedWidth(340);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* heading = new QLabel(toQString(L10n::choose("選手の登録情報", "Player details")), this);
    heading->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(heading);

    const auto field = [&](const char* objectName, const std::string& placeholder, const std::string& text) {
        auto* edit = new QLineEdit(toQString(text), this);
        edit->setObjectName(objectName);
        edit->setPlaceholderText(toQString(placeholder));
        column->addWidget(edit);
        return edit;
    };
    // The fields start from player_, because the constructor's parameter has already been moved
    // from.
    name_ = field("squadDetailsName", L10n::choose("名前", "Name"), player_.name);
    number_ = field("squadDetailsNumber", L10n::choose("背番号", "Number"), player_.number);
    team_ = field("squadDetailsTeam", L10n::choose("チーム名", "Team name"), player_.teamName);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(0);
    auto* sideLabel = new QLabel(toQString(L10n::choose("チーム", "Team")), this);
    sides->addWidget(sideLabel);
    sides->addSpacing(8);
    // A button group is exclusive by default, so checking one side unchecks the other buttons.
    side_ = new QButtonGroup(this);
    for (SquadSide s : allCases<SquadSide>()) {
        auto* button = new QPushButton(toQString(zb::title(s)), this);
        button->setObjectName(QStringLiteral("squadDetailsSide_") + toQString(rawValue(s)));
        button->setCheckable(true);
        button->setChecked(s == player_.side);
        // Push buttons in a dialog are auto-default unless told otherwise; a focused one would
        // then take the Return key from Save.
        button->setAutoDefault(false);
        styleSideSegment(button);
        // The enum value serves as the button's id, which trySave casts back to a side.
        side_->addButton(button, static_cast<int>(s));
        sides->addWidget(button, 1);
    }
    column->addLayout(sides);

    error_ = new QLabel(this);
    error_->setObjectName("squadDetailsError");
    error_->setFont(Studio::font(Studio::TextStyle::caption));
    error_->setStyleSheet(QStringLiteral("color: #ff9f0a;"));
    error_->setWordWrap(true);
    // Hidden until a save fails, so the empty label takes no room in the column.
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(toQString(L10n::choose("キャンセル", "Cancel")), this);
    cancel->setObjectName("squadDetailsCancel");
    cancel->setAutoDefault(false);
    Studio::setButtonStyle(cancel, Studio::ButtonKind::ordinary);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    saveButton_ = new QPushButton(toQString(L10n::choose("保存", "Save")), this);
    saveButton_->setObjectName("squadDetailsSave");
    saveButton_->setDefault(true);
    Studio::setButtonStyle(saveButton_, Studio::ButtonKind::prominent);
    connect(saveButton_, &QPushButton::clicked, this, &SquadPlayerDetails::trySave);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);

    connect(name_, &QLineEdit::textChanged, this, &SquadPlayerDetails::updateSaveButton);
    // The fields were filled before the connection was made, so the first state has to be set by
    // hand.
    updateSaveButton();
}

void SquadPlayerDetails::updateSaveButton() {
    saveButton_->setEnabled(!blankText(fromQString(name_->text())));
}

void SquadPlayerDetails::trySave() {
    // Repeats the button's condition, so the rule holds however this slot is reached.
    if (blankText(fromQString(name_->text()))) return;
    // Starting from the held player keeps whatever this sheet has no field for.
    SquadPlayer edited = player_;
    edited.name = fromQString(name_->text());
    edited.number = fromQString(number_->text());
    edited.teamName = fromQString(team_->text());
    // checkedId() is -1 when no button is checked; max turns that into 0 before the cast.
    edited.side = static_cast<SquadSide>(std::max(0, side_->checkedId()));
    // Shortened before the callback, so what is stored and what player() later returns agree: a
    // number of 20 digits goes out with at most 16. The fields themselves keep the full entry.
    edited = withinPlayerLimits(std::move(edited));
    // Without a callback there is nothing to fail, and the edit counts as saved.
    const auto failure = save_ ? save_(edited) : std::nullopt;
    if (failure) {
        error_->setText(toQString(*failure));
        error_->show();
        return;
    }
    player_ = edited;
    accept();
}

} // namespace zb

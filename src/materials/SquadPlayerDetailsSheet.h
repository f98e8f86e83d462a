#pragma once

// The sheet over the player library window that corrects one player's name, number, team and
// side. It edits a copy; nothing changes until a save succeeds, and a failed save keeps the
// sheet open with the user's entries.

#include "materials/SquadLibrary.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zb {

// The copy's texts cut to what a player may hold: 100 characters of name, 16 of number, 100 of
// team name, each within its byte limit. An over-long entry is shortened, not refused.
SquadPlayer withinPlayerLimits(SquadPlayer player);

// The look of one segment of a side picker: the chosen side stands out in the selection colour.
void styleSideSegment(QPushButton* segment);

class SquadPlayerDetails : public QDialog {
    Q_OBJECT

  public:
    // `save` stores the player and returns an error text, or none when it succeeded.
    using Save = std::function<std::optional<std::string>(const SquadPlayer&)>;
    SquadPlayerDetails(SquadPlayer player, Save save, QWidget* parent = nullptr);

    const SquadPlayer& player() const { return player_; }

  private:
    void updateSaveButton();
    void trySave();

    SquadPlayer player_;
    Save save_;
    QLineEdit* name_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* team_ = nullptr;
    QButtonGroup* side_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

} // namespace zb

/*
 * Shows a running export as a window-modal sheet that follows the store. The constructor builds
 * the widgets once without their changing texts, connects the store's change signal to update(),
 * and calls update() itself for the first fill. From then on data flows one way, from the store's
 * export fields through the two formatting functions into the labels and the bar. The only thing
 * sent back is the cancel request, and Escape and close requests are held off while the export
 * runs.
 */
#include "editor/ExportProgressSheet.h"

#include "app/StudioDesign.h"
#include "model/FrameRate.h"
#include "model/Localization.h"
#include "store/EditorStore.h"
#include "store/ExportResolution.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zb {

// Any resolution other than fullHD1080 reads as 720p. A zero denominator gives the value 0 and so
// "0 fps" instead of a division by zero.
std::string exportSummary(ExportResolution resolution, const FrameRate& rate, bool includesAudio) {
    const std::string size = resolution == ExportResolution::fullHD1080 ? "1080p" : "720p";
    char fps[64];
    if (rate.denominator == 1) {
        std::snprintf(fps, sizeof fps, "%.0f fps", double(rate.numerator));
    } else {
        // 30000/1001 reads "29.97 fps": two decimals, trailing zeros dropped.
        const double value = rate.denominator ? double(rate.numerator) / double(rate.denominator) : 0.0;
        std::snprintf(fps, sizeof fps, "%.2f", value);
        std::string text = fps;
        // 25/2 prints as "12.50" and becomes "12.5".
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        // 50/2 prints as "25.00", loses its zeros to "25." and ends as "25".
        if (!text.empty() && text.back() == '.') text.pop_back();
        // `text` is a separate copy, so the buffer is not formatted from itself.
        std::snprintf(fps, sizeof fps, "%s fps", text.c_str());
    }
    const std::string audio = includesAudio ? L10n::choose("元映像の音声あり", "Original audio")
                                            : L10n::choose("音声なし", "No audio");
    return size + " / " + fps + " • " + audio;
}

std::string exportPercentage(double progress) {
    // Converting NaN or infinity to an integer is undefined, so both count as 0. The value is not
    // clamped here: 1.5 reads "150%".
    if (!std::isfinite(progress)) progress = 0;
    return std::to_string(static_cast<long long>(std::trunc(progress * 100))) + "%";
}

ExportProgressSheet::ExportProgressSheet(EditorStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName("exportProgressSheet");
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMaximumWidth(424);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);

    auto* title = new QLabel("EXPORTING YOUR STORY", this);
    title->setFont(Studio::font(Studio::TextStyle::headline));
    column->addWidget(title);

    summary_ = new QLabel(this);
    summary_->setObjectName("exportSummary");
    Studio::setTextRole(summary_, Studio::TextRole::secondary);
    column->addWidget(summary_);

    range_ = new QLabel(this);
    range_->setObjectName("exportRange");
    range_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(range_, Studio::TextRole::secondary);
    column->addWidget(range_);

    bar_ = new QProgressBar(this);
    bar_->setObjectName("exportProgressBar");
    // A thousand steps let the bar move by tenths of a percent.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setMaximumWidth(360);
    column->addWidget(bar_);

    stage_ = new QLabel(this);
    stage_->setObjectName("exportStage");
    stage_->setFont(Studio::font(Studio::TextStyle::caption));
    Studio::setTextRole(stage_, Studio::TextRole::secondary);
    column->addWidget(stage_);

    auto* bottom = new QHBoxLayout;
    percentage_ = new QLabel(this);
    percentage_->setObjectName("exportPercentage");
    bottom->addWidget(percentage_);
    bottom->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("exportCancel");
    Studio::setButtonStyle(cancel_, Studio::ButtonKind::ordinary);
    // Push buttons in a QDialog are auto-default, so without this Enter could press Cancel and end
    // the export.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // The task notices the cancellation and reports it; without a task nothing happens.
        if (store_.cancelExportTask) store_.cancelExportTask();
    });
    bottom->addWidget(cancel_);
    column->addLayout(bottom);

    connect(&store_, &EditorStore::changed, this, &ExportProgressSheet::update);
    update();
}

// Hides QWidget::update(): a call on this class refreshes the texts and does not merely schedule a
// repaint.
void ExportProgressSheet::update() {
    summary_->setText(QString::fromStdString(exportSummary(
        store_.activeExportResolution, store_.activeExportFrameRate, store_.exportIncludesAudio)));
    // An export without a range hides the label, so the layout closes the gap.
    range_->setVisible(store_.activeExportRangeSummary.has_value());
    range_->setText(QString::fromStdString(store_.activeExportRangeSummary.value_or("")));
    const double progress = std::isfinite(store_.exportProgress) ? store_.exportProgress : 0;
    // The bar needs the clamp, because QProgressBar ignores values outside its range. 0.4567 sets
    // 456.
    bar_->setValue(static_cast<int>(std::clamp(progress, 0.0, 1.0) * 1000));
    stage_->setText(QString::fromStdString(store_.exportStage));
    percentage_->setText(QString::fromStdString(exportPercentage(progress)));
    cancel_->setText(QString::fromStdString(L10n::text("キャンセル")));
}

void ExportProgressSheet::keyPressEvent(QKeyEvent* event) {
    // QDialog would turn Escape into reject(). Accepting the event also keeps it from travelling
    // on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ExportProgressSheet::closeEvent(QCloseEvent* event) {
    if (store_.exporting)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace zb

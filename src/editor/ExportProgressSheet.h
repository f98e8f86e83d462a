#pragma once

// The sheet shown while an export runs: what is exported (size, rate, audio), the IN/OUT range,
// a bar, the stage and the percentage, and Cancel. It cannot be dismissed by the user; it goes
// away when the store's `exporting` ends.

#include <QDialog>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zb {

class EditorStore;
struct FrameRate;
enum class ExportResolution;

// "1080p / 25 fps • Original audio", in the display language.
std::string exportSummary(ExportResolution resolution, const FrameRate& rate, bool includesAudio);
// The progress as a whole percentage, truncated: 0.999 reads "99%".
std::string exportPercentage(double progress);

class ExportProgressSheet : public QDialog {
    Q_OBJECT

  public:
    explicit ExportProgressSheet(EditorStore& store, QWidget* parent = nullptr);

    // Mirrors the store's export fields.
    void update();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  public slots:
    // Only the window closes the sheet (when the export has ended).
    void reject() override {}

  private:
    EditorStore& store_;
    QLabel* summary_ = nullptr;
    QLabel* range_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* stage_ = nullptr;
    QLabel* percentage_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace zb

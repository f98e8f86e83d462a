// The smallest Qt Widgets program that shows one window; ends at its first painted frame and
// prints "painted" on stdout then. The reference of the start-up bench.

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class Window : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                _exit(0);
            },
            Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Window window;
    window.resize(1440, 930);
    window.show();
    return application.exec();
}

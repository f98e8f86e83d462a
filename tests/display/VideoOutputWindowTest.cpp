// The video output window on a real X server: the title the window system shows names the
// program once, in both languages. The desktop (Qt on X11) appends the program's display name to
// every window title, as it does for the program's other windows.

#include "editor/VideoOutput.h"
#include "support/LanguageScope.h"
#include "support/LiveEditorStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace zb {
namespace video_output_window_test {

// The window's title as the window system holds it (_NET_WM_NAME, UTF-8).
QString shownTitle(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* connection = x11->connection();
    const QByteArray name("_NET_WM_NAME");
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom) return {};
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    if (!property) return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property.get())),
                             xcb_get_property_value_length(property.get()));
}

struct VideoOutputWindowTest : ::testing::TestWithParam<DisplayLanguage> {};

TEST_P(VideoOutputWindowTest, TheShownTitleNamesTheProgramOnce) {
    test::LanguageScope scope(GetParam());
    // As the program sets it at start.
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName("ZEMBROLITE");
    const std::shared_ptr<void> restore(
        nullptr, [before](void*) { QGuiApplication::setApplicationDisplayName(before); });

    test::LiveEditorStore live;
    VideoOutputController controller;
    controller.show(*live.store, std::nullopt, false);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<VideoOutputWindow*>(w) && w->isVisible()) window = w;
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QString title = shownTitle(*window);
    const QString expected = GetParam() == DisplayLanguage::en ? "Video output — ZEMBROLITE"
                                                               : QString::fromUtf8("映像出力 — ZEMBROLITE");
    EXPECT_EQ(title, expected);
    EXPECT_EQ(title.count("ZEMBROLITE"), 1) << title.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, VideoOutputWindowTest,
                         ::testing::Values(DisplayLanguage::ja, DisplayLanguage::en));

} // namespace video_output_window_test
} // namespace zb

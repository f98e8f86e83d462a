/*
 * A first instance listens on a local socket and a later start hands it one item, as one framed
 * message. These tests check the codec on its own, then the exchange over a real socket in a
 * temporary folder, then how a start finds out that it is the first. The sending side runs on a
 * second thread while the test thread, which created the listener, polls and stays free to serve
 * it. An item may be empty, so success is reported apart from the text.
 */
#include "app/SingleInstance.h"

#include "platform/ipc/InstanceMessage.h"
#include "store/StoreTestSupport.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <future>

#include <gtest/gtest.h>

namespace zb {
namespace single_instance_test {

TEST(InstanceMessage, RoundTripAndStrictDecoding) {
    for (const QString& item : {QString(), QString("/data/第12節.zembroliteproject"), QString("a b/c")}) {
        // decode() gives an optional, so an empty item that was decoded is told apart from bytes
        // that were refused.
        const auto decoded = ipc::decode(ipc::encode({item}));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->item, item);
    }
    const QByteArray good = ipc::encode({"/x"});
    EXPECT_FALSE(ipc::needsMore(good));
    // Five bytes end inside the header, and the next cut lacks just the last payload byte. Both
    // could still become a good message, so the reader has to wait instead of refusing.
    EXPECT_TRUE(ipc::needsMore(good.left(5)));
    EXPECT_TRUE(ipc::needsMore(good.left(good.size() - 1)));
    // The length is eight digits of text, 00000002 for the two bytes of "/x". The NUL and the
    // broken UTF-8 payloads are two bytes long as well, so the declared length still fits and the
    // content alone must lead to refusal.
    const QByteArray bad[] = {
        QByteArray(),
        good.left(good.size() - 1),              // short
        good + "y",                              // longer than declared
        QByteArray("HELLO").append(good.mid(5)), // wrong header
        QByteArray(good).replace("00000002", "0000000X"),
        QByteArray(good).replace("00000002", "ffffffff"),        // beyond the limit
        ipc::encode({"/x"}).replace("/x", QByteArray("/\0", 2)), // NUL
        ipc::encode({"/x"}).replace("/x", "\xff\xfe"),           // not UTF-8
    };
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(ipc::decode(bytes)) << bytes.toHex().toStdString();
    // A wrong start cannot be mended by more bytes, so the reader must not keep waiting for a
    // foreign protocol.
    EXPECT_FALSE(ipc::needsMore("GET / HTTP/1.1\r\n"));
}

TEST(SingleInstance, SecondStartHandsItsItemToTheFirst) {
    QTemporaryDir folder;
    const QString name = folder.filePath("zembrolite.socket");
    std::vector<QString> received;
    SingleInstance first(name, [&](const QString& item) { received.push_back(item); });
    ASSERT_TRUE(first.listen());
    // Only the owner may use the socket file.
    const auto permissions = QFileInfo(name).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    for (const QString& item : {QString("/data/match.zembroliteproject"), QString()}) {
        auto sent = std::async(std::launch::async, [&] { return SingleInstance::handOff(name, item, 5000); });
        // The 10 seconds here exceed the 5 seconds handOff() is given, so a hand-off that times
        // out still ends and is reported through its result.
        ASSERT_TRUE(test::waitUntil(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        EXPECT_TRUE(sent.get());
        // The list is not cleared between rounds. In the second round the path from the first is
        // still in it, so the wait looks for the new item at the end and not just for a filled
        // list.
        test::waitUntil([&] { return !received.empty() && received.back() == item; }, 2000);
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), item);
    }

    // Garbage is dropped without reaching the program.
    const std::size_t before = received.size();
    auto garbage = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(3000)) return false;
        socket.write("GET / HTTP/1.1\r\n\r\n");
        socket.waitForBytesWritten(3000);
        socket.waitForReadyRead(1000);
        // True would mean that the listener answered this request with a leading 1.
        return socket.read(1) == "1";
    });
    test::waitUntil([&] { return garbage.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    10000);
    EXPECT_FALSE(garbage.get());
    EXPECT_EQ(received.size(), before);
}

TEST(SingleInstance, NobodyListeningMeansThisIsTheFirstStart) {
    QTemporaryDir folder;
    const QString name = folder.filePath("zembrolite.socket");
    EXPECT_FALSE(SingleInstance::handOff(name, "/x", 300));
    // A socket file left by a program that ended is replaced.
    {
        QLocalServer stale;
        stale.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(stale.listen(name));
        // Closing normally removes the file; leave one behind as a crash would.
    }
    // An existing file at the path blocks a plain listen on Unix, so listen() can succeed below
    // only by clearing the name first.
    QFile(name).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFileInfo::exists(name));
    SingleInstance next(name, nullptr);
    EXPECT_TRUE(next.listen());
}

} // namespace single_instance_test
} // namespace zb

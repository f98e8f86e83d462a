/*
 * Decides whether an updater engine may run and stands between it and its callers. start() checks
 * the configuration, makes an engine and keeps it only once it has started; its observer then
 * supplies the automatic-check state, and stateChanged tells listeners. While there is no engine,
 * check() answers with an alert. mayRelaunch() judges separately, from the store's state, whether
 * a restart could lose work.
 */
#include "app/AppUpdates.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include <QByteArray>
#include <QUrl>

namespace zb {

bool UpdateConfiguration::valid(const QVariantMap& info) {
    if (info.isEmpty()) return false;
    const QVariant feed = info.value(feedURLKey);
    if (feed.typeId() != QMetaType::QString) return false;
    // Strict mode rejects a malformed URL instead of repairing it.
    const QUrl url(feed.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasFragment()) return false;
    // A user part that is present but empty ("https://@host") still counts as one.
    if (url.authority(QUrl::FullyEncoded).contains('@')) return false;
    const QVariant key = info.value(publicKeyKey);
    if (key.typeId() != QMetaType::QString) return false;
    // Characters outside Latin-1 are lost here, which the comparison with the original text below
    // detects. A 32-byte key takes 44 characters with its padding; without it, 43 % 4 is 3 and the
    // key is refused.
    const QByteArray text = key.toString().toLatin1();
    // Standard Base64 is padded to whole groups of four characters.
    if (key.toString() != QString::fromLatin1(text) || text.size() % 4 != 0) return false;
    // Aborting on errors makes a stray character fail the key, where the default would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

AppUpdates::AppUpdates(QVariantMap info, std::function<std::unique_ptr<Updater>()> makeUpdater,
                       UpdateAlerts alerts, QObject* parent)
    : QObject(parent), info_(std::move(info)), makeUpdater_(std::move(makeUpdater)),
      alerts_(std::move(alerts)) {}

AppUpdates::~AppUpdates() = default;

void AppUpdates::start() {
    if (controller_) return;
    if (!UpdateConfiguration::valid(info_)) return;
    if (!makeUpdater_) return;
    auto updater = makeUpdater_();
    if (!updater) return;
    if (auto failure = updater->start()) {
        // The engine that failed is destroyed on return. Its message is kept for the alert in
        // check().
        startError_ = std::move(failure);
        emit stateChanged();
        return;
    }
    controller_ = std::move(updater);
    startError_.reset();
    // Set before observing, because the observer is called at once and its signal makes listeners
    // read ready().
    ready_ = true;
    // The engine may hold the callback longer than this object lives, so the callback checks a
    // weak pointer first.
    QPointer<AppUpdates> self(this);
    controller_->observeAutomaticChecks([self](bool on) {
        if (!self) return;
        self->automaticChecks_ = on;
        emit self->stateChanged();
    });
    emit stateChanged();
}

void AppUpdates::check() {
    if (controller_) {
        controller_->checkForUpdates();
        return;
    }
    if (!alerts_.show) return;
    alerts_.show(L10n::text("アップデート配信の準備中です"),
                 startError_ ? *startError_
                             : L10n::text("この開発版には更新配信先がまだ設定されていません。"
                                          "販売版ではここから最新版を確認・インストールできます。"));
}

void AppUpdates::setAutomaticChecks(bool on) {
    if (controller_) controller_->setAutomaticChecks(on);
}

bool AppUpdates::mayRelaunch() {
    if (!store_) return true;
    if (store_->exporting || store_->projectBusy() || store_->cutoutEditing() || store_->dirty) {
        if (alerts_.show)
            alerts_.show(
                L10n::text("保存してからアップデートしてください"),
                L10n::text("編集中の作業を保護するため、今回は再起動しません。書き出しや編集を完了し、"
                           "プロジェクトを保存してから更新を実行してください。"));
        return false;
    }
    return true;
}

} // namespace zb

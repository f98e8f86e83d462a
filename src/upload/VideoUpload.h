#pragma once

// Handing a finished movie to the sharing service: asks which file to send, checks it and opens
// an upload window for it. Its texts follow the display language handed over (upload::setEnglish).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace zb {

class DQUploadWindow;

namespace VideoUpload {

// The open upload windows by id; a window leaves when it closes.
QHash<QUuid, DQUploadWindow*>& windows();

// The question "which file": answers the chosen row of `items`, none when cancelled.
// Replaceable so tests answer it.
extern std::function<std::optional<int>(const QStringList& items, QWidget* parent)> ask;
// Shows an error alert. Replaceable so tests read it.
extern std::function<void(const QString& message, QWidget* parent)> alert;

// Asks, checks and opens the window; every failure ends in an alert. `app` must be one of
// "FERNOWALDIC", "ZEMBROLITE" and "PLIMSOVARKET" and `files` not empty, else nothing happens.
void present(const QString& app, const QString& title, const QStringList& files,
             const std::optional<QStringList>& names = std::nullopt,
             const std::optional<QString>& xml = std::nullopt, QWidget* parent = nullptr);

// Why the web engine cannot run in this process, if it cannot (its helper process is missing).
std::optional<QString> engineMissing();

} // namespace VideoUpload
} // namespace zb

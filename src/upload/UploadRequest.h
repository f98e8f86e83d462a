#pragma once

// What the program hands to the upload module: the upload window lives in a module of its own,
// loaded on first use, so the web engine is neither linked into nor started with the program.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zb {

struct UploadRequest {
    QString app;                      // "ZEMBROLITE", "FERNOWALDIC" or "PLIMSOVARKET"
    QString title;                    // the project's name
    QStringList files;                // local file paths, in menu order
    std::optional<QStringList> names; // display names of the files
    std::optional<QString> xml;       // a timeline XML to offer the page
    bool english = false;             // the program's display language is English
};

// The module's entry point: asks which file to send and opens the upload window. Returns false,
// with the reason in `failure`, when the web engine cannot run here; alerts about the chosen
// file are the module's own.
using UploadPresentFunction = bool (*)(const UploadRequest& request, QWidget* parent, QString* failure);
inline constexpr char uploadPresentSymbol[] = "zembroliteUploadPresent";
inline constexpr char uploadModuleFile[] = "zembrolite-upload.so";

} // namespace zb

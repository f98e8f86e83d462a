#pragma once

// The road from the program to the upload window: the module holding it is loaded on first
// use; when it or the web engine cannot run, the user is told why and nothing else happens.

#include "export/ExportTask.h"

#include <QString>

#include <optional>

class QWidget;

namespace zb {

// Whether the upload module was installed beside the program.
bool uploadModuleInstalled();
// Why the web engine cannot start in this process, if it cannot: it refuses to run as root
// unless its sandbox was switched off from outside the program.
std::optional<QString> uploadBlocker();
// Opens the upload question for the handed-over movie, or says why the window cannot open.
void presentUpload(const UploadHandOver& handOver, QWidget* parent);

} // namespace zb

#pragma once

#include <QLoggingCategory>

// Silent unless enabled (QT_LOGGING_RULES="zembrolite.gpu.warning=true"): a missing GL context
// or a shader that does not compile is an expected state on some machines, handled by the
// callers' fallbacks.
Q_DECLARE_LOGGING_CATEGORY(lcGpu)

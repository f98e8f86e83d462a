// The upload module's entry point, loaded by the program on the first upload.

#include "upload/UploadRequest.h"
#include "upload/UploadRules.h"
#include "upload/VideoUpload.h"

extern "C" Q_DECL_EXPORT bool zembroliteUploadPresent(const zb::UploadRequest& request, QWidget* parent,
                                                      QString* failure) {
    zb::upload::setEnglish(request.english);
    if (const auto missing = zb::VideoUpload::engineMissing()) {
        if (failure) *failure = *missing;
        return false;
    }
    zb::VideoUpload::present(request.app, request.title, request.files, request.names, request.xml, parent);
    return true;
}

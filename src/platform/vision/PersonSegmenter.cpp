/*
 * Gives each caller a new grass-keying segmenter, seen only through the base interface.
 */
#include "platform/vision/PersonSegmenter.h"

#include "platform/vision/GrassKeySegmenter.h"

namespace zb::vision {

std::shared_ptr<PersonSegmenter> defaultPersonSegmenter() {
    return std::make_shared<GrassKeySegmenter>();
}

} // namespace zb::vision

#pragma once

// What the GL thread draws: one fragment program run over every pixel of an offscreen target by
// a single full-screen triangle, fed by std140 uniform blocks. No vertex data, no blending, no
// textures: the program computes each pixel from its uniforms alone.

#include <QRect>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zb::gpu {

using Vec4 = std::array<float, 4>;

// GLSL source of a fragment stage, without a #version line: the GL thread prepends the version
// and precision lines of the context it got (desktop 3.30 core or ES 3.00). The source reads
// the pixel from `gl_FragCoord` (origin bottom left); it may declare `uniform vec2 targetSize;`
// (width and height of the target in pixels) to turn that into top-left coordinates, and writes
// premultiplied colour to its one `out vec4`. Programs are compiled once per source text; one
// that fails to compile or link stays failed for the life of the thread.
struct FragmentProgram {
    std::string name; // for log messages only
    std::string_view source;
};

// The bytes of one std140 uniform block, bound by its block name. The size must equal the
// block's size in the compiled program, so a CPU record that drifted from its GLSL twin is
// refused instead of being read out of step.
struct UniformBlock {
    std::string name;
    std::vector<std::byte> bytes;

    template <class Record> static UniformBlock of(std::string name, const Record& record) {
        UniformBlock block{std::move(name), std::vector<std::byte>(sizeof(Record))};
        std::memcpy(block.bytes.data(), &record, sizeof(Record));
        return block;
    }
};

struct FullScreenPass {
    const FragmentProgram* program = nullptr; // must outlive the call (it blocks until drawn)
    QSize size;                               // target size in pixels
    std::vector<UniformBlock> blocks;
    // The part of the target that is shaded and read back (top-left origin, inside `size`); an
    // empty rectangle means the whole target. Pixels keep the coordinates and derivatives they
    // have in a whole-target pass, so a region is a cut-out of that image, bit for bit.
    QRect region;
};

} // namespace zb::gpu

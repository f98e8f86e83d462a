#pragma once

// The GL objects of the GL thread: an offscreen surface, a context current on that thread, the
// empty vertex array a core profile needs to draw, one framebuffer that grows to the largest
// target asked for, the uniform buffers and the compiled programs. Every member function,
// construction and destruction included, runs on the one thread that created the object.

#include "platform/gpu/FullScreenPass.h"

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace zb::gpu {

class UniformBuffer;

class GlContext {
  public:
    // A context current on the calling thread, or none when this process cannot have one (no
    // GUI application, a platform without OpenGL or without threaded OpenGL, no GLSL 3.30 core
    // or ES 3.00).
    static std::unique_ptr<GlContext> create();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // The pass drawn into the framebuffer and read back upright. None when the program does not
    // compile, a block does not match, the target cannot be made or GL reports an error.
    std::optional<QImage> draw(const FullScreenPass& pass);

    // "330 core" or "300 es": the GLSL the programs are compiled as.
    const std::string& glslVersion() const { return glslVersion_; }

  private:
    GlContext();
    QOpenGLShaderProgram* program(const FragmentProgram& fragment);
    bool prepareTarget(QSize size);
    bool bindBlocks(QOpenGLShaderProgram& program, const std::vector<UniformBlock>& blocks);

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLVertexArrayObject> vertexArray_;
    std::unique_ptr<QOpenGLFramebufferObject> target_;
    std::vector<std::unique_ptr<UniformBuffer>> uniformBuffers_;
    // Keyed by fragment source text; a null entry is a program that failed and stays failed.
    std::unordered_map<std::string, std::unique_ptr<QOpenGLShaderProgram>> programs_;
    std::string glslVersion_;
    std::string header_;
};

} // namespace zb::gpu

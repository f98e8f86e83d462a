#include "platform/gpu/GlContext.h"

#include "platform/gpu/GpuLog.h"
#include "platform/gpu/Readback.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcGpu, "zembrolite.gpu", QtCriticalMsg)

namespace zb::gpu {

namespace {

// The three corners of one triangle that covers the whole target, so every pixel runs the
// fragment stage exactly once without any vertex data.
constexpr const char* kVertexSource = R"glsl(
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)glsl";

// Clears errors left over by an earlier failure so the next check reports this pass only. A
// lost context keeps reporting, so the loop is bounded.
void drainErrors(QOpenGLFunctions& gl) {
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

// One GL buffer object; deleted with the context current, like every member of GlContext.
class UniformBuffer {
  public:
    explicit UniformBuffer(QOpenGLExtraFunctions& gl) : gl_(gl) { gl_.glGenBuffers(1, &id_); }
    ~UniformBuffer() { gl_.glDeleteBuffers(1, &id_); }
    UniformBuffer(const UniformBuffer&) = delete;
    UniformBuffer& operator=(const UniformBuffer&) = delete;
    GLuint id() const { return id_; }

  private:
    QOpenGLExtraFunctions& gl_;
    GLuint id_ = 0;
};

GlContext::GlContext() = default;

std::unique_ptr<GlContext> GlContext::create() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        qCWarning(lcGpu) << "the platform does not allow OpenGL outside the GUI thread";
        return nullptr;
    }
    std::unique_ptr<GlContext> gl(new GlContext);

    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    gl->context_ = std::make_unique<QOpenGLContext>();
    gl->context_->setFormat(format);
    if (!gl->context_->create()) {
        // Some drivers refuse an explicit core request but give 3.3 or later when asked for
        // their default; the version check below decides.
        gl->context_ = std::make_unique<QOpenGLContext>();
        if (!gl->context_->create()) {
            qCWarning(lcGpu) << "no OpenGL context";
            return nullptr;
        }
    }

    gl->surface_ = std::make_unique<QOffscreenSurface>();
    gl->surface_->setFormat(gl->context_->format());
    gl->surface_->create();
    // Without a native offscreen surface Qt falls back to a hidden window, which only the GUI
    // thread may own.
    if (!gl->surface_->isValid() || (!gl->surface_->handle() && QThread::currentThread() != app->thread())) {
        qCWarning(lcGpu) << "no offscreen surface";
        return nullptr;
    }
    if (!gl->context_->makeCurrent(gl->surface_.get())) {
        qCWarning(lcGpu) << "the OpenGL context cannot be made current";
        return nullptr;
    }

    const auto version = gl->context_->format().version();
    if (gl->context_->isOpenGLES()) {
        if (version < qMakePair(3, 0)) return nullptr;
        gl->glslVersion_ = "300 es";
        gl->header_ = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    } else {
        if (version < qMakePair(3, 3)) {
            qCWarning(lcGpu) << "OpenGL" << version << "is older than 3.3";
            return nullptr;
        }
        gl->glslVersion_ = "330 core";
        gl->header_ = "#version 330 core\n";
    }

    gl->vertexArray_ = std::make_unique<QOpenGLVertexArrayObject>();
    if (!gl->vertexArray_->create()) return nullptr;
    qCInfo(lcGpu) << "OpenGL"
                  << reinterpret_cast<const char*>(gl->context_->functions()->glGetString(GL_RENDERER))
                  << "GLSL" << gl->glslVersion_.c_str();
    return gl;
}

GlContext::~GlContext() {
    if (!context_) return;
    // After the application object is gone the platform cannot release anything any more; the
    // process is ending, so the objects are left to it.
    if (!QCoreApplication::instance()) {
        for (auto& [source, program] : programs_)
            (void)program.release();
        (void)target_.release();
        (void)vertexArray_.release();
        (void)context_.release();
        (void)surface_.release();
        for (auto& buffer : uniformBuffers_)
            (void)buffer.release();
        return;
    }
    if (surface_ && surface_->isValid() && context_->makeCurrent(surface_.get())) {
        programs_.clear();
        uniformBuffers_.clear();
        target_.reset();
        vertexArray_.reset();
        context_->doneCurrent();
    } else {
        // Without a current context GL names cannot be deleted; the context takes them along.
        for (auto& [source, program] : programs_)
            (void)program.release();
        for (auto& buffer : uniformBuffers_)
            (void)buffer.release();
        (void)target_.release();
        (void)vertexArray_.release();
    }
    context_.reset();
    surface_.reset();
}

QOpenGLShaderProgram* GlContext::program(const FragmentProgram& fragment) {
    const std::string key(fragment.source);
    if (auto found = programs_.find(key); found != programs_.end()) return found->second.get();

    auto program = std::make_unique<QOpenGLShaderProgram>();
    const bool ok =
        program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                         QByteArray::fromStdString(header_ + kVertexSource)) &&
        program->addShaderFromSourceCode(QOpenGLShader::Fragment, QByteArray::fromStdString(header_ + key)) &&
        program->link();
    if (!ok) {
        qCWarning(lcGpu) << "program" << fragment.name.c_str() << "failed:" << program->log();
        program.reset();
    }
    return programs_.emplace(key, std::move(program)).first->second.get();
}

bool GlContext::prepareTarget(QSize size) {
    if (target_ && target_->width() >= size.width() && target_->height() >= size.height()) return true;
    QSize grown = size;
    if (target_) grown = grown.expandedTo(target_->size());
    auto target = std::make_unique<QOpenGLFramebufferObject>(grown, QOpenGLFramebufferObject::NoAttachment,
                                                             GL_TEXTURE_2D, GL_RGBA8);
    if (!target->isValid()) {
        qCWarning(lcGpu) << "no framebuffer of" << grown;
        return false;
    }
    target_ = std::move(target);
    return true;
}

bool GlContext::bindBlocks(QOpenGLShaderProgram& program, const std::vector<UniformBlock>& blocks) {
    auto* gl = context_->extraFunctions();
    while (uniformBuffers_.size() < blocks.size())
        uniformBuffers_.push_back(std::make_unique<UniformBuffer>(*gl));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        const GLuint index = gl->glGetUniformBlockIndex(program.programId(), block.name.c_str());
        if (index == GL_INVALID_INDEX) continue; // the program does not read it
        GLint size = 0;
        gl->glGetActiveUniformBlockiv(program.programId(), index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        if (size != GLint(block.bytes.size())) {
            qCWarning(lcGpu) << "uniform block" << block.name.c_str() << "holds" << size << "bytes, given"
                             << block.bytes.size();
            return false;
        }
        gl->glUniformBlockBinding(program.programId(), index, GLuint(i));
        gl->glBindBuffer(GL_UNIFORM_BUFFER, uniformBuffers_[i]->id());
        gl->glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(block.bytes.size()), block.bytes.data(),
                         GL_STREAM_DRAW);
        gl->glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), uniformBuffers_[i]->id());
    }
    return true;
}

std::optional<QImage> GlContext::draw(const FullScreenPass& pass) {
    if (!pass.program || pass.size.width() <= 0 || pass.size.height() <= 0) return std::nullopt;
    if (!context_->makeCurrent(surface_.get())) return std::nullopt;
    auto* gl = context_->extraFunctions();
    drainErrors(*gl);

    QOpenGLShaderProgram* program = this->program(*pass.program);
    if (!program || !prepareTarget(pass.size)) return std::nullopt;
    const QRect whole(QPoint(0, 0), pass.size);
    const QRect region = pass.region.isEmpty() ? whole : pass.region;
    if (!whole.contains(region)) return std::nullopt;
    // The same region in GL's framebuffer coordinates, whose rows count from the bottom.
    const QRect area(region.x(), pass.size.height() - region.y() - region.height(), region.width(),
                     region.height());

    if (!target_->bind()) return std::nullopt;
    // The viewport stays the whole target so every pixel gets the coordinates (and quad
    // neighbours for derivatives) of a whole-target pass; the scissor keeps the rasteriser, the
    // clear and so the shading cost inside the region.
    gl->glViewport(0, 0, pass.size.width(), pass.size.height());
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(area.x(), area.y(), area.width(), area.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    if (!program->bind()) return std::nullopt;
    if (!bindBlocks(*program, pass.blocks)) return std::nullopt;
    if (const int location = program->uniformLocation("targetSize"); location >= 0)
        program->setUniformValue(location, float(pass.size.width()), float(pass.size.height()));
    vertexArray_->bind();
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    vertexArray_->release();
    program->release();
    if (gl->glGetError() != GL_NO_ERROR) return std::nullopt;

    auto image = readFramebuffer(*gl, area);
    gl->glDisable(GL_SCISSOR_TEST);
    return image;
}

} // namespace zb::gpu

/*
 * Draws the UI list over the frame with one shader program and one streamed vertex buffer. Init
 * creates the OpenGL objects and loads the font, and Draw does nothing until it has succeeded.
 * Each Draw rebuilds the list on the CPU, uploads it whole and issues one call per batch,
 * switching from the camera's matrix to a pixel projection when the screen-space batches begin.
 * The render state it changes for blending, depth and culling is set back at the end.
 */
#include "engine/gfx/UiPass.h"

#include "engine/core/Log.h"
#include "engine/gfx/GlProgram.h"
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace engine {

namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The font atlas has a single channel, used as coverage that scales the vertex alpha. Untextured
// quads take a coverage of 1 and ignore the sampler.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uFont;
out vec4 fragColor;
void main() {
    float coverage = uFont == 1 ? texture(uTexture, vUv).r : 1.0;
    fragColor = vec4(vColor.rgb, vColor.a * coverage);
    if (fragColor.a <= 0.002) discard;
}
)";

}  // namespace

// Owns the OpenGL names. Zero means not created, so a partly filled Gl can be destroyed when Init
// gives up early. The context must be current at destruction.
struct UiPass::Gl {
    GLuint program = 0, vao = 0, vbo = 0, fontTexture = 0;
    GLint viewProjection = -1, font = -1, texture = -1;
    std::size_t capacity = 0;  // vertices the buffer holds

    ~Gl() {
        if (fontTexture) glDeleteTextures(1, &fontTexture);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        if (program) glDeleteProgram(program);
    }
};

// Defaulted here, where Gl is a complete type, because destroying gl_ needs its destructor.
UiPass::UiPass() = default;
UiPass::~UiPass() = default;

bool UiPass::Init(std::string& error) {
    // Filled in a local and moved to gl_ only at the end, so a failed link leaves gl_ unchanged.
    auto gl = std::make_unique<Gl>();
    gl->program = LinkGlProgram(kVertex, kFragment, error);
    if (!gl->program) return false;
    gl->viewProjection = glGetUniformLocation(gl->program, "uViewProjection");
    gl->font = glGetUniformLocation(gl->program, "uFont");
    gl->texture = glGetUniformLocation(gl->program, "uTexture");

    glGenVertexArrays(1, &gl->vao);
    glGenBuffers(1, &gl->vbo);
    // The vertex array records the layout together with the buffer bound now. Draw later resizes
    // that same buffer, so the attributes need no new setup.
    glBindVertexArray(gl->vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl->vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    std::string fontError;
    font_ = Font::Load(Font::DefaultPath(), fontError);
    // A missing font does not fail Init: font_ stays null, the list leaves texts out, and plates
    // and images still draw.
    if (!font_) {
        Log::Error("UI texts are not drawn: {0}", fontError);
    } else {
        glGenTextures(1, &gl->fontTexture);
        glBindTexture(GL_TEXTURE_2D, gl->fontTexture);
        // Rows are one byte per texel without padding. The default alignment of 4 would skew an
        // atlas whose width is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_->atlasSize(), font_->atlasSize(), 0, GL_RED, GL_UNSIGNED_BYTE,
                     font_->atlas().data());
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl_ = std::move(gl);
    return true;
}

void UiPass::Draw(Engine& engine, const FrameView& view) {
    if (!gl_) return;
    list_.Build(engine, font_.get());
    const auto& vertices = list_.vertices();
    // Returns before any state is touched, so there is nothing to restore.
    if (vertices.empty()) return;

    glBindVertexArray(gl_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl_->vbo);
    // Doubling spares a reallocation for small growth: 300 vertices reserve room for 600, and the
    // next one comes at 601. Capacity starts at 0, so the first upload allocates.
    if (vertices.size() > gl_->capacity) {
        gl_->capacity = vertices.size() * 2;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gl_->capacity * sizeof(UiVertex)), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(UiVertex)), vertices.data());

    glUseProgram(gl_->program);
    glUniform1i(gl_->texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_->fontTexture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);  // widgets are seen from either side
    // Widgets are tested against the scene's depth but do not write their own, so a label in the
    // plane of its plate is not rejected by it.
    glDepthMask(GL_FALSE);

    // The origin is the lower left corner with y upwards: in a 1280 by 720 view, (640, 360) lands
    // in the middle.
    const Mat4 pixels = glm::ortho(0.0f, float(view.width), 0.0f, float(view.height), -1.0f, 1.0f);
    // Matches the camera matrix set just below. The list puts world space first, so the switch
    // happens at most once and depth testing never has to be turned back on inside the loop.
    bool screen = false;
    glEnable(GL_DEPTH_TEST);
    glUniformMatrix4fv(gl_->viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    for (const UiDrawList::Batch& b : list_.batches()) {
        if (b.screenSpace != screen) {
            screen = b.screenSpace;
            if (screen) glDisable(GL_DEPTH_TEST);
            glUniformMatrix4fv(gl_->viewProjection, 1, GL_FALSE,
                               glm::value_ptr(screen ? pixels : view.viewProjection));
        }
        if (b.texture == UiDrawList::Texture::Font && !gl_->fontTexture) continue;
        glUniform1i(gl_->font, b.texture == UiDrawList::Texture::Font ? 1 : 0);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    // Back to the state the passes were handed.
    glEnable(GL_DEPTH_TEST);
    // With depth writes left off, a later depth clear would have no effect.
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

}  // namespace engine

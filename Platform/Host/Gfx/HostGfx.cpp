#include "Platform/Host/Gfx/HostGfx.h"

#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostPng.h"
#include "Platform/OS/OSReset.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
tHostGfxPresentedHook s_PresentedHook = nullptr;

// Frames written as PNG files by a thread of their own, in the order they were shown, so that writing them costs the
// frame loop only their read-back. The loop waits only while several frames are still waiting (none is dropped),
// and everything queued is written before the program leaves (OSHostAtLeave) or the folder changes.
class tFrameWriter
{
  public:
    static tFrameWriter& Get()
    {
        // Never destroyed: the program leaves without running destructors, after Drain. Drain is registered here,
        // outside the writer's lock: leaving runs it under the leave list's lock, and the two locks must never be
        // taken in the other order.
        static tFrameWriter* s_pWriter = []
        {
            OSHostAtLeave([] { Get().Drain(); });
            return new tFrameWriter;
        }();
        return *s_pWriter;
    }

    void Queue(std::string path, std::vector<uint8_t> rgba, int width, int height, float gamma)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
        m_Space.wait(lock, [this] { return m_Jobs.size() < kMaxWaiting; });
        m_Jobs.push_back(tJob{std::move(path), std::move(rgba), width, height, gamma});
        m_Work.notify_one();
    }

    // Waits until every frame queued has been written.
    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return m_Jobs.empty() && !m_Busy; });
    }

  private:
    static constexpr size_t kMaxWaiting = 4;

    struct tJob
    {
        std::string m_Path;
        std::vector<uint8_t> m_Rgba;
        int m_Width, m_Height;
        float m_Gamma;
    };

    void Run()
    {
        for (;;)
        {
            tJob job;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Work.wait(lock, [this] { return !m_Jobs.empty(); });
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
                m_Busy = true;
                m_Space.notify_all();
            }
            Write(job);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Busy = false;
                if (m_Jobs.empty())
                    m_Idle.notify_all();
            }
        }
    }

    static void Write(tJob& job)
    {
        std::vector<uint8_t>& pixels = job.m_Rgba;
        if (std::fabs(job.m_Gamma - 1.0f) >= 1e-3f && job.m_Gamma > 0.0f)
        {
            uint8_t table[256];
            for (int i = 0; i < 256; ++i)
                table[i] = static_cast<uint8_t>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / job.m_Gamma)));
            for (size_t i = 0; i < pixels.size(); ++i)
                if (i % 4 != 3)
                    pixels[i] = table[pixels[i]];
        }
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0xFF; // the output has no transparency
        std::string error;
        if (!HostPng_Write(job.m_Path, pixels.data(), job.m_Width, job.m_Height, &error, true))
            std::fprintf(stderr, "--frames-out: %s\n", error.c_str());
    }

    std::mutex m_Mutex;
    std::condition_variable m_Work, m_Space, m_Idle;
    std::deque<tJob> m_Jobs;
    bool m_Busy = false;
    std::thread m_Thread;
};

// A GL driver builds each frame's work in memory it frees when the frame is drawn (a software rasteriser bins every
// triangle there: megabytes in a frame of many sprites). By default the C library gives the free top of its heap
// back to the system past 128 KiB and maps each large block afresh, so every frame would fault all of that memory in
// again, a cost of the same order as the drawing itself. Freed memory is kept for the next frame instead.
void KeepFreedMemory()
{
    static const bool s_Kept = []
    {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        return true;
    }();
    (void)s_Kept;
}

// What both devices share: the frames written as PNG files, and the memory the driver frees kept.
class tHostGfxDevice : public tGXHostDevice
{
  public:
    tHostGfxDevice() { KeepFreedMemory(); }
    ~tHostGfxDevice() override { tFrameWriter::Get().Drain(); }

    void SetFramesOut(const std::string& folder)
    {
        tFrameWriter::Get().Drain();
        m_Folder = folder;
        m_Frame = 0;
    }

  protected:
    // Reads the frame back here (the context is this thread's) and leaves the rest to the writer.
    void WriteFrame(unsigned texture, int width, int height, float gamma)
    {
        if (m_Folder.empty())
            return;
        std::vector<uint8_t> pixels;
        if (texture && width > 0 && height > 0)
        {
            m_LastWidth = width;
            m_LastHeight = height;
            if (!GXRenderer::ReadTexture(texture, width, height, &pixels))
                return;
        }
        else
        {
            pixels.assign(static_cast<size_t>(m_LastWidth) * m_LastHeight * 4, 0);
            gamma = 1.0f;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06u.png", m_Frame++);
        tFrameWriter::Get().Queue(m_Folder + name, std::move(pixels), texture ? width : m_LastWidth,
                                  texture ? height : m_LastHeight, gamma);
    }

  private:
    std::string m_Folder;
    unsigned m_Frame = 0;
    int m_LastWidth = 640;
    int m_LastHeight = 480;
};

class tEGLDevice : public tHostGfxDevice
{
  public:
    ~tEGLDevice() override
    {
        if (m_Display != EGL_NO_DISPLAY)
        {
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_Context != EGL_NO_CONTEXT)
                eglDestroyContext(m_Display, m_Context);
            // The display stays initialised: terminating it unloads the driver, whose few allocations for the
            // process would then be reported by leak checkers without a name to recognise them by.
        }
    }

    bool Create(std::string* error)
    {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        {
            *error = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless); install Mesa's EGL "
                     "(scripts/setup)";
            return false;
        }
        m_Display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
        {
            *error = "EGL cannot open the surfaceless display";
            m_Display = EGL_NO_DISPLAY;
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API))
        {
            *error = "EGL offers no desktop OpenGL";
            return false;
        }
        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (!epoxy_has_egl_extension(m_Display, "EGL_KHR_no_config_context"))
        {
            const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(m_Display, wanted, &config, 1, &count) || count < 1)
            {
                *error = "EGL has no OpenGL configuration";
                return false;
            }
        }
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, attributes);
        if (m_Context == EGL_NO_CONTEXT)
        {
            *error = "EGL cannot make an OpenGL 3.3 core context";
            return false;
        }
        if (!MakeCurrent())
        {
            *error = "EGL cannot make the context current without a surface";
            return false;
        }
        return true;
    }

    bool MakeCurrent() override
    {
        return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context) == EGL_TRUE;
    }

    void Present(unsigned texture, int width, int height, float gamma) override
    {
        WriteFrame(texture, width, height, gamma);
    }

    const char* GetName() const override { return "headless EGL"; }

  private:
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
};

class tSDLDevice : public tHostGfxDevice
{
  public:
    ~tSDLDevice() override
    {
        if (m_Context)
        {
            SDL_GL_MakeCurrent(m_Window, m_Context);
            if (m_Program)
                glDeleteProgram(m_Program);
            if (m_Vao)
                glDeleteVertexArrays(1, &m_Vao);
            SDL_GL_DeleteContext(m_Context);
        }
        if (m_Window)
            SDL_DestroyWindow(m_Window);
        if (m_Initialised)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Create(int width, int height, std::string* error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            *error = std::string("SDL cannot start its video: ") + SDL_GetError();
            return false;
        }
        m_Initialised = true;
        // With no display to reach SDL falls back to drawing off screen, where nobody sees the window: unless that
        // driver was asked for by name, say so instead of playing unseen.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            SDL_getenv("SDL_VIDEODRIVER") == nullptr)
        {
            *error = "no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?); without --window the "
                     "game runs headless";
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_Window = SDL_CreateWindow("karaoke", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
        if (!m_Window)
        {
            *error = std::string("SDL cannot open a window: ") + SDL_GetError();
            return false;
        }
        m_Context = SDL_GL_CreateContext(m_Window);
        if (!m_Context)
        {
            *error = std::string("SDL cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        SDL_GL_SetSwapInterval(0); // the video layer paces the frames
        return BuildBlit(error);
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }

    void Present(unsigned texture, int width, int height, float gamma) override
    {
        WriteFrame(texture, width, height, gamma);
        // The window's events first: a repaint the window system asks for is made with this frame, not a frame later.
        TakeWindowEvents();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_Window, &w, &h);
        // A still screen presents the same picture at every retrace. Clearing, blitting and swapping it again costs
        // the software rasteriser a whole-window pass each time for nothing a player could see: the window is left
        // as it is while it shows this very picture and the window system has not lost it.
        const tShown shown{texture == 0, texture ? GXRenderer::DisplayPicture(texture) : 0, width, height, gamma, w, h};
        const bool same = m_bShown && shown == m_Shown && (shown.bBlack || shown.Picture != 0);
        const bool paint = !same || m_bRepaint;
        if (paint)
        {
            Draw(texture, width, height, gamma, w, h);
            SDL_GL_SwapWindow(m_Window);
            GXRenderer::ForgetGLState();
            m_Shown = shown;
            m_bShown = true;
            m_bRepaint = false;
        }
        if (s_PresentedHook)
            s_PresentedHook(paint);
    }

    const char* GetName() const override { return "SDL2 window"; }

  private:
    // What the window shows: a black output, or the renderer's number for the picture (the same picture in either
    // display buffer has the same number; 0: not known), its size and gamma, and the window's drawable size it was
    // fitted to.
    struct tShown
    {
        bool bBlack;
        uint64_t Picture;
        int Width, Height;
        float Gamma;
        int DrawableWidth, DrawableHeight;
        bool operator==(const tShown&) const = default;
    };

    // Closing the window is the console's power button; a window shown again, uncovered, resized or restored has
    // lost its picture (or shows it at another size) and is painted again. Only the window's events are taken from
    // the queue: the controllers' events are read by the pad layer.
    void TakeWindowEvents()
    {
        SDL_PumpEvents();
        SDL_Event events[16];
        bool close = false;
        int n = 0;
        while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_QUIT, SDL_QUIT)) > 0)
            close = true;
        while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT)) > 0)
            for (int i = 0; i < n; ++i)
                switch (events[i].window.event)
                {
                case SDL_WINDOWEVENT_CLOSE:
                    close = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    m_bRepaint = true;
                    break;
                default:
                    break;
                }
        if (close)
            OSHostPressPowerButton();
    }

    // The frame into the window's back buffer: black bars around the picture kept at its 4:3 shape.
    void Draw(unsigned texture, int width, int height, float gamma, int w, int h)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        if (texture && width > 0 && height > 0)
        {
            const float aspect = 4.0f / 3.0f;
            int vw = w, vh = static_cast<int>(w / aspect);
            if (vh > h)
            {
                vh = h;
                vw = static_cast<int>(h * aspect);
            }
            glViewport((w - vw) / 2, (h - vh) / 2, vw, vh);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_COLOR_LOGIC_OP);
            glUseProgram(m_Program);
            glUniform1f(m_GammaLocation, gamma > 0.0f ? gamma : 1.0f);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindVertexArray(m_Vao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }

    bool BuildBlit(std::string* error)
    {
        const char* vs = "#version 330 core\nout vec2 uv;\nvoid main() {\n"
                         "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                         "  uv = vec2(p.x, 1.0 - p.y);\n  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
        const char* fs = "#version 330 core\nin vec2 uv;\nuniform sampler2D u_tex;\nuniform float u_gamma;\n"
                         "out vec4 color;\nvoid main() {\n  vec3 c = texture(u_tex, uv).rgb;\n"
                         "  color = vec4(pow(c, vec3(1.0 / u_gamma)), 1.0);\n}\n";
        GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        const char* sources[2] = {vs, fs};
        m_Program = glCreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            glShaderSource(shaders[i], 1, &sources[i], nullptr);
            glCompileShader(shaders[i]);
            glAttachShader(m_Program, shaders[i]);
        }
        glLinkProgram(m_Program);
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        GLint ok = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            *error = "the window's picture program does not build";
            return false;
        }
        m_GammaLocation = glGetUniformLocation(m_Program, "u_gamma");
        glGenVertexArrays(1, &m_Vao);
        return true;
    }

    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    bool m_Initialised = false;
    GLuint m_Program = 0;
    GLuint m_Vao = 0;
    GLint m_GammaLocation = -1;
    tShown m_Shown{};
    bool m_bShown = false;   // m_Shown is on screen
    bool m_bRepaint = false; // the window system asked for the picture again
};

std::unique_ptr<tGXHostDevice> s_Installed;

bool MakeFolder(const std::string& folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return mkdir(folder.c_str(), 0755) == 0;
}
} // namespace

std::unique_ptr<tGXHostDevice> HostGfx_CreateHeadless(std::string* error)
{
    auto device = std::make_unique<tEGLDevice>();
    std::string reason;
    if (!device->Create(&reason))
    {
        if (error)
            *error = reason;
        return nullptr;
    }
    return device;
}

std::unique_ptr<tGXHostDevice> HostGfx_CreateWindow(int width, int height, std::string* error)
{
    auto device = std::make_unique<tSDLDevice>();
    std::string reason;
    if (!device->Create(width, height, &reason))
    {
        if (error)
            *error = reason;
        return nullptr;
    }
    return device;
}

void HostGfx_SetFramesOut(tGXHostDevice* device, const std::string& folder)
{
    if (auto* host = dynamic_cast<tHostGfxDevice*>(device))
        host->SetFramesOut(folder);
}

namespace
{
bool s_Window = false;
std::string s_FramesOut;

tGXHostDevice* MakeChosenDevice()
{
    std::string error;
    std::unique_ptr<tGXHostDevice> device =
        s_Window ? HostGfx_CreateWindow(640, 480, &error) : HostGfx_CreateHeadless(&error);
    if (!device)
    {
        std::fprintf(stderr, "graphics: %s\n", error.c_str());
        if (s_Window)
        {
            // A player who asked for a window and got none would face a game running unseen: it ends here, in the
            // middle of start-up, so without the leaving steps meant for a game that ran.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        return nullptr;
    }
    HostGfx_SetFramesOut(device.get(), s_FramesOut);
    s_Installed = std::move(device);
    return s_Installed.get();
}
} // namespace

void HostGfx_SetPresentedHook(tHostGfxPresentedHook hook)
{
    s_PresentedHook = hook;
}

bool HostGfx_IsWindowed()
{
    return s_Window;
}

bool HostGfx_Configure(const std::string& framesOut, bool bWindow)
{
    if (!framesOut.empty() && !MakeFolder(framesOut))
    {
        std::fprintf(stderr, "--frames-out: '%s' is not a folder that can be written (%s)\n", framesOut.c_str(),
                     std::strerror(errno));
        return false;
    }
    HostGfx_Shutdown();
    s_Window = bWindow;
    s_FramesOut = framesOut;
    GXHost_SetDeviceFactory(MakeChosenDevice);
    return true;
}

void HostGfx_Shutdown()
{
    if (s_Installed)
    {
        GXHost_SetDevice(nullptr);
        s_Installed.reset();
    }
}

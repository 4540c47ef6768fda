/*
 * Asks the Vulkan and EGL loaders which interfaces they offer for one adapter and collects the
 * answers as short texts. Each question opens its loader, resolves the functions by name, finds
 * the driver's device that matches the adapter, and releases everything again. Vulkan devices are
 * matched by PCI ids, EGL devices by render node. Any missing library, function or device yields
 * an empty text, which the caller leaves out. The only shared state is the pair of loader names,
 * guarded by a mutex.
 */
#include "platform/graphicsinterfaces.h"

#include "platform/hardwareprobe.h"

#include <QFile>
#include <QMutex>

#include <cstdint>
#include <dlfcn.h>
#include <sys/stat.h>
#include <vector>

#if __has_include(<vulkan/vulkan_core.h>)
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>
#define TARSENN_HAVE_VULKAN_TYPES 1
#endif

namespace {

QMutex loaderNamesMutex;
GraphicsLoaderNames loaderNames;

// Returns a copy, so the lock is not held while drivers are being loaded.
GraphicsLoaderNames currentLoaderNames()
{
    const QMutexLocker lock(&loaderNamesMutex);
    return loaderNames;
}

// One loader opened for the length of a question; closed however it ends.
class LoadedLibrary
{
public:
    // An empty name must not reach dlopen as a null path, which would open the main program; it
    // gives a null handle instead. RTLD_LOCAL keeps the library's symbols from resolving
    // references in libraries loaded later.
    explicit LoadedLibrary(const QString &name)
        : m_handle(name.isEmpty() ? nullptr : ::dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~LoadedLibrary()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    // A copy would close the same handle twice.
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    // The pointer is valid only while this object lives, and the caller must name the matching
    // function type, as nothing checks it.
    template<typename Function>
    Function symbol(const char *name) const
    {
        return m_handle ? reinterpret_cast<Function>(::dlsym(m_handle, name)) : nullptr;
    }

private:
    void *m_handle;
};

#ifdef TARSENN_HAVE_VULKAN_TYPES
// The API version of the Vulkan device with the adapter's PCI ids, as
// "Vulkan 1.3"; empty when the loader, a driver or such a device is missing.
QString vulkanInterfaceOf(const GraphicsAdapter &adapter, const QString &loaderName)
{
    // Both ids zero means there is nothing to match a device against.
    if (adapter.vendorId == 0 && adapter.deviceId == 0)
        return {};
    // Declared before the instance is created, so the library is closed only after the instance
    // has been destroyed.
    const LoadedLibrary loader(loaderName);
    const auto getProc = loader.symbol<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    if (!getProc)
        return {};
    const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProc(nullptr, "vkCreateInstance"));
    if (!createInstance)
        return {};

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Tarsenn system check";
    // Asking for 1.0 does not cap the answer, because the reported version is read from the
    // device's own properties.
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&info, nullptr, &instance) != VK_SUCCESS || instance == VK_NULL_HANDLE)
        return {};

    const auto destroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(getProc(instance, "vkDestroyInstance"));
    const auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProc(instance, "vkEnumeratePhysicalDevices"));
    const auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProc(instance, "vkGetPhysicalDeviceProperties"));
    QString found;
    uint32_t count = 0;
    // The first enumerate call only fetches the count, which sizes the vector; an implausible
    // count above 64 is treated as no answer.
    if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0 && count <= 64) {
        std::vector<VkPhysicalDevice> devices(count);
        // VK_INCOMPLETE is positive and passes this test. The call has then lowered count to the
        // number of handles written, so the loop reads only filled entries.
        if (enumerate(instance, &count, devices.data()) >= VK_SUCCESS) {
            for (uint32_t i = 0; i < count && found.isEmpty(); ++i) {
                VkPhysicalDeviceProperties p{};
                properties(devices[i], &p);
                // CPU devices are software renderers and do not count. The patch number is
                // dropped, so 1.3.250 becomes "Vulkan 1.3"; of two cards with equal ids, the first
                // decides.
                if (p.vendorID == adapter.vendorId && p.deviceID == adapter.deviceId
                    && p.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU)
                    found = QStringLiteral("Vulkan %1.%2")
                                .arg(VK_API_VERSION_MAJOR(p.apiVersion))
                                .arg(VK_API_VERSION_MINOR(p.apiVersion));
            }
        }
    }
    // Failed enumerations and missing matches also arrive here, so the instance is released on
    // those paths too.
    if (destroyInstance)
        destroyInstance(instance, nullptr);
    return found;
}
#else
// Built without the Vulkan headers, the program reports no Vulkan interface and the rest works
// unchanged.
QString vulkanInterfaceOf(const GraphicsAdapter &, const QString &)
{
    return {};
}
#endif

// EGL as its extensions define it; only what the question needs.
using EglDisplay = void *;
using EglDevice = void *;
using EglInt = std::int32_t;
using EglBoolean = unsigned int;
using EglGetProcAddress = void *(*)(const char *);
using EglQueryString = const char *(*)(EglDisplay, EglInt);
using EglQueryDevices = EglBoolean (*)(EglInt, EglDevice *, EglInt *);
using EglQueryDeviceString = const char *(*)(EglDevice, EglInt);
using EglGetPlatformDisplay = EglDisplay (*)(unsigned int, void *, const EglInt *);
using EglInitialize = EglBoolean (*)(EglDisplay, EglInt *, EglInt *);
using EglTerminate = EglBoolean (*)(EglDisplay);

constexpr EglInt kEglExtensions = 0x3055;
constexpr EglInt kEglClientApis = 0x308D;
constexpr unsigned int kEglPlatformDevice = 0x313F;
constexpr EglInt kEglDrmRenderNodeFile = 0x3377;

// Compares device numbers rather than paths, so a symbolic link to the same node still matches. A
// null path or a failed stat counts as different.
bool sameDeviceFile(const char *eglPath, const QString &renderNode)
{
    struct stat a {};
    struct stat b {};
    return eglPath && ::stat(eglPath, &a) == 0 && ::stat(QFile::encodeName(renderNode).constData(), &b) == 0
        && S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// "OpenGL (EGL 1.5)" when the EGL device behind the adapter's render node
// offers OpenGL; empty otherwise.
QString openGlInterfaceOf(const GraphicsAdapter &adapter, const QString &loaderName)
{
    if (adapter.renderNode.isEmpty())
        return {};
    const LoadedLibrary egl(loaderName);
    const auto getProc = egl.symbol<EglGetProcAddress>("eglGetProcAddress");
    const auto queryString = egl.symbol<EglQueryString>("eglQueryString");
    const auto initialize = egl.symbol<EglInitialize>("eglInitialize");
    const auto terminate = egl.symbol<EglTerminate>("eglTerminate");
    if (!getProc || !queryString || !initialize || !terminate)
        return {};
    // Client extensions are queried without a display. If EGL returns null, the byte array is
    // empty and the checks below fail cleanly.
    const QByteArray clientExtensions(queryString(nullptr, kEglExtensions));
    if (!clientExtensions.contains("EGL_EXT_device_enumeration") || !clientExtensions.contains("EGL_EXT_platform_device"))
        return {};
    const auto queryDevices = reinterpret_cast<EglQueryDevices>(getProc("eglQueryDevicesEXT"));
    const auto deviceString = reinterpret_cast<EglQueryDeviceString>(getProc("eglQueryDeviceStringEXT"));
    const auto platformDisplay = reinterpret_cast<EglGetPlatformDisplay>(getProc("eglGetPlatformDisplayEXT"));
    if (!queryDevices || !deviceString || !platformDisplay)
        return {};

    EglDevice devices[32] = {};
    EglInt count = 0;
    if (!queryDevices(32, devices, &count))
        return {};
    for (EglInt i = 0; i < count && i < 32; ++i) {
        const QByteArray deviceExtensions(deviceString(devices[i], kEglExtensions));
        // The extension is checked first because the render node query is only defined for devices
        // that list it.
        if (!deviceExtensions.contains("EGL_EXT_device_drm_render_node")
            || !sameDeviceFile(deviceString(devices[i], kEglDrmRenderNodeFile), adapter.renderNode))
            continue;
        const EglDisplay display = platformDisplay(kEglPlatformDevice, devices[i], nullptr);
        EglInt major = 0;
        EglInt minor = 0;
        // The device has already matched here, so a failure ends the search instead of trying
        // others.
        if (!display || !initialize(display, &major, &minor))
            return {};
        // Copied into a byte array before terminate, since the string belongs to EGL.
        const QByteArray apis(queryString(display, kEglClientApis));
        terminate(display);
        if (!apis.contains("OpenGL"))
            return {};
        return QStringLiteral("OpenGL (EGL %1.%2)").arg(major).arg(minor);
    }
    return {};
}

} // namespace

QStringList graphicsInterfacesOf(const GraphicsAdapter &adapter)
{
    // A software adapter is answered without opening any loader.
    if (adapter.software)
        return {};
    const GraphicsLoaderNames names = currentLoaderNames();
    QStringList interfaces;
    const QString vulkan = vulkanInterfaceOf(adapter, names.vulkan);
    if (!vulkan.isEmpty())
        interfaces.append(vulkan);
    const QString openGl = openGlInterfaceOf(adapter, names.egl);
    if (!openGl.isEmpty())
        interfaces.append(openGl);
    return interfaces;
}

void setGraphicsLoaderNamesForTesting(const GraphicsLoaderNames &names)
{
    const QMutexLocker lock(&loaderNamesMutex);
    loaderNames = names;
}

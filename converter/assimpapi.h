#pragma once

#include <assimp/cfileio.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/cimport.h>

#include <cstdint>
#include <string>

namespace driftane {

// The one Assimp build that ships beside the converter. Its digest and
// version are fixed when the program is built.
struct PinnedAssimp
{
    std::string digestUpperHex;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    std::string version() const;
};
const PinnedAssimp &pinnedAssimp();

// File name of the library in the converter's folder.
const char *assimpLibraryName();

// The entry points the converter calls, bound from the loaded library. Frees
// the library when it ends; loads at most once.
class AssimpApi
{
public:
    using ImportFn = const aiScene *(*)(const char *, unsigned int, aiFileIO *, const aiPropertyStore *);
    using ExportFn = aiReturn (*)(const aiScene *, const char *, const char *, aiFileIO *, unsigned int);
    using ReleaseImportFn = void (*)(const aiScene *);
    using ErrorStringFn = const char *(*)();
    using CreateStoreFn = aiPropertyStore *(*)();
    using ReleaseStoreFn = void (*)(aiPropertyStore *);
    using SetIntegerFn = void (*)(aiPropertyStore *, const char *, int);
    using VersionFn = unsigned int (*)();
    using TextureCountFn = unsigned int (*)(const aiMaterial *, aiTextureType);
    using AttachLogFn = void (*)(const aiLogStream *);
    using DetachLogFn = aiReturn (*)(const aiLogStream *);
    using VerboseLoggingFn = void (*)(aiBool);

    AssimpApi() = default;
    ~AssimpApi();
    AssimpApi(const AssimpApi &) = delete;
    AssimpApi &operator=(const AssimpApi &) = delete;

    bool isLoaded() const { return module != nullptr; }
    void unload();
    // Takes over another holder's module and entry points.
    void adopt(AssimpApi &other);

    void *module = nullptr;
    ImportFn importFileExWithProperties = nullptr;
    ExportFn exportSceneEx = nullptr;
    ReleaseImportFn releaseImport = nullptr;
    ErrorStringFn getErrorString = nullptr;
    CreateStoreFn createPropertyStore = nullptr;
    ReleaseStoreFn releasePropertyStore = nullptr;
    SetIntegerFn setImportPropertyInteger = nullptr;
    VersionFn getVersionMajor = nullptr;
    VersionFn getVersionMinor = nullptr;
    VersionFn getVersionPatch = nullptr;
    VersionFn getCompileFlags = nullptr;
    TextureCountFn getMaterialTextureCount = nullptr;
    AttachLogFn attachLogStream = nullptr;
    DetachLogFn detachLogStream = nullptr;
    VerboseLoggingFn enableVerboseLogging = nullptr;

private:
    void clearEntries();
};

// SHA-256 of the library file, streamed in 256 KiB blocks, as 64 upper-case
// hexadecimal digits in computedDigest (also on a mismatch); true when it
// equals pinnedDigest exactly.
bool verifyAssimpDigest(const std::string &libraryPath, const std::string &pinnedDigest,
                        std::string &computedDigest, std::string &message);

// Loads the library, binds every entry point and checks version and float
// precision. On failure the holder is left empty.
bool loadPinnedAssimp(AssimpApi &api, const std::string &libraryPath, const PinnedAssimp &pinned,
                      std::string &message);

// Loads the library from a descriptor the launcher passed: the sealed copy
// whose digest it proved on that descriptor. The file must be regular and
// writable by no one, is loaded through /proc/self/fd (so no other file can
// be swapped in between the proof and the load) and must not change while it
// is loaded. Then the same binding and checks as loadPinnedAssimp.
bool loadPinnedAssimpFromHandle(AssimpApi &api, std::uint64_t handle, const PinnedAssimp &pinned,
                                std::string &message);

bool bindAssimpSymbol(void *module, const char *name, void **slot, const PinnedAssimp &pinned, std::string &message);

// The library's last error text, or fallback when it has none.
std::string assimpErrorText(const AssimpApi &api, const std::string &fallback);

// Post-processing for the import: join identical vertices, triangulate,
// remove components, smooth normals, validate, improve cache locality, sort
// by primitive type, find degenerates and invalid data, global scale.
inline constexpr unsigned int ImportFlags = 0x8038C5A;

// Components the import removes: lights and cameras, vertex colours and
// every texture coordinate set after the first, none of which the game
// runtime reads (the launcher's model check refuses the last two).
inline constexpr int RemovedComponents = int(0x100u | 0x200u | 0x8u | 0xFC000000u);

// Sets the fixed import properties on a fresh store.
void configureImport(const AssimpApi &api, aiPropertyStore *store);

// Reads what the library logs during an import for the few lines that say a
// mesh was dropped and why. Lines of every severity are seen (verbose logging
// is switched on while the log is attached); no line decides anything by its
// severity: the library logs recoverable conditions (a mesh without a
// material, an extra binormal layer) as errors.
class LibraryLog
{
public:
    explicit LibraryLog(const AssimpApi &api);
    ~LibraryLog();
    LibraryLog(const LibraryLog &) = delete;
    LibraryLog &operator=(const LibraryLog &) = delete;

    // Meshes dropped because a vertex position was NaN or infinite.
    unsigned meshesWithoutFinitePositions() const { return m_notFinite; }
    // Whether one or more meshes were dropped because none of their
    // triangles has an area (the library tells once, not per mesh).
    bool degenerateMeshesDropped() const { return m_degenerate; }
    // Objects linked to a model (its geometry, its material) that the
    // library could not read, and left out.
    unsigned unreadableLinkedObjects() const { return m_unreadable; }

    // Takes one logged line; public for tests.
    void take(const char *line);

private:
    const AssimpApi &m_api;
    aiLogStream m_stream{};
    bool m_attached = false;
    unsigned m_notFinite = 0;
    bool m_degenerate = false;
    unsigned m_unreadable = 0;
};

inline constexpr unsigned int DoubleSupportFlag = 0x20;

} // namespace driftane

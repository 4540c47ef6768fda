/*
 * Loads one fixed Assimp build at run time and binds its C functions into an AssimpApi, through
 * whose pointers the library is called. verifyAssimpDigest hashes a file by path; the two load
 * functions compute no digest, so that proof has to come from their caller. loadPinnedAssimp binds
 * and checks in a temporary holder and hands over only a complete result, and
 * loadPinnedAssimpFromHandle adds checks of the descriptor before and after it. The import
 * settings and the log listener work on an API that is already loaded.
 */
#include "assimpapi.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace driftane {

std::string PinnedAssimp::version() const
{
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The values come from build-time macros and are set up once, on the first call. The digest has to
// be upper-case hexadecimal, because verifyAssimpDigest compares text exactly.
const PinnedAssimp &pinnedAssimp()
{
    static const PinnedAssimp pinned{ DRIFTANE_ASSIMP_SHA256, DRIFTANE_ASSIMP_MAJOR, DRIFTANE_ASSIMP_MINOR,
                                      DRIFTANE_ASSIMP_PATCH };
    return pinned;
}

const char *assimpLibraryName()
{
    return DRIFTANE_ASSIMP_LIBRARY;
}

AssimpApi::~AssimpApi()
{
    unload();
}

// May be called repeatedly: the module becomes null, so the destructor after an explicit unload
// closes nothing twice. The entry points are cleared with it because they would point into
// unmapped code.
void AssimpApi::unload()
{
    if (module != nullptr)
        ::dlclose(module);
    clearEntries();
}

// Forgets the module without closing it, which adopt relies on. A new entry point has to be added
// here, in adopt and in the table of loadPinnedAssimp.
void AssimpApi::clearEntries()
{
    module = nullptr;
    importFileExWithProperties = nullptr;
    exportSceneEx = nullptr;
    releaseImport = nullptr;
    getErrorString = nullptr;
    createPropertyStore = nullptr;
    releasePropertyStore = nullptr;
    setImportPropertyInteger = nullptr;
    getVersionMajor = nullptr;
    getVersionMinor = nullptr;
    getVersionPatch = nullptr;
    getCompileFlags = nullptr;
    getMaterialTextureCount = nullptr;
    attachLogStream = nullptr;
    detachLogStream = nullptr;
    enableVerboseLogging = nullptr;
}

// Closes whatever this holder had, then moves the module over and empties the other holder, so
// exactly one destructor closes the library. The other holder must be a different object, since
// the first step unloads this one.
void AssimpApi::adopt(AssimpApi &other)
{
    unload();
    module = other.module;
    importFileExWithProperties = other.importFileExWithProperties;
    exportSceneEx = other.exportSceneEx;
    releaseImport = other.releaseImport;
    getErrorString = other.getErrorString;
    createPropertyStore = other.createPropertyStore;
    releasePropertyStore = other.releasePropertyStore;
    setImportPropertyInteger = other.setImportPropertyInteger;
    getVersionMajor = other.getVersionMajor;
    getVersionMinor = other.getVersionMinor;
    getVersionPatch = other.getVersionPatch;
    getCompileFlags = other.getCompileFlags;
    getMaterialTextureCount = other.getMaterialTextureCount;
    attachLogStream = other.attachLogStream;
    detachLogStream = other.detachLogStream;
    enableVerboseLogging = other.enableVerboseLogging;
    other.clearEntries();
}

namespace {

// libcrypto is loaded only when a digest is computed: a conversion that is
// handed the proven library never hashes, and loading the library would
// cost every start of the converter.
class Sha256Functions
{
public:
    Sha256Functions()
    {
        m_module = ::dlopen(DRIFTANE_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (m_module == nullptr)
            return;
        // The chain stops at the first missing symbol and leaves m_ok false, with later pointers
        // still null. Callers must therefore ask ok() before using any of them.
        m_ok = bind(init, "OPENSSL_init_crypto") && bind(ctxNew, "EVP_MD_CTX_new") && bind(ctxFree, "EVP_MD_CTX_free")
            && bind(sha256, "EVP_sha256") && bind(digestInit, "EVP_DigestInit_ex") && bind(digestUpdate, "EVP_DigestUpdate")
            && bind(digestFinal, "EVP_DigestFinal_ex");
    }
    ~Sha256Functions()
    {
        if (m_module != nullptr)
            ::dlclose(m_module);
    }
    Sha256Functions(const Sha256Functions &) = delete;
    Sha256Functions &operator=(const Sha256Functions &) = delete;

    bool ok() const { return m_ok; }

    // decltype takes each signature from the OpenSSL headers without using the function itself, so
    // these members create no link-time need for libcrypto.
    decltype(&OPENSSL_init_crypto) init = nullptr;
    decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) digestInit = nullptr;
    decltype(&EVP_DigestUpdate) digestUpdate = nullptr;
    decltype(&EVP_DigestFinal_ex) digestFinal = nullptr;

private:
    template <typename F>
    bool bind(F &slot, const char *name)
    {
        // F is deduced from the member, which gives the untyped address its signature. The name
        // passed in has to belong to that member; a mismatch would compile.
        slot = reinterpret_cast<F>(::dlsym(m_module, name));
        return slot != nullptr;
    }

    void *m_module = nullptr;
    bool m_ok = false;
};

} // namespace

bool verifyAssimpDigest(const std::string &libraryPath, const std::string &pinnedDigest,
                        std::string &computedDigest, std::string &message)
{
    // Cleared first and filled only after the hash is complete, so an empty text tells a failed
    // computation from a mismatch.
    computedDigest.clear();
    const int fd = ::open(libraryPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = "Unable to read the Assimp DLL for integrity verification";
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Must be declared before guard: locals are destroyed in reverse order, and the guard calls
    // ctxFree, which needs libcrypto still loaded.
    Sha256Functions crypto;
    // Closes the descriptor and frees the context on every return below. ctx stays null until
    // ctxNew succeeds, so an early return skips the free.
    struct Closer
    {
        int fd;
        const Sha256Functions &crypto;
        EVP_MD_CTX *ctx = nullptr;
        ~Closer()
        {
            if (ctx != nullptr)
                crypto.ctxFree(ctx);
            ::close(fd);
        }
    } guard{ fd, crypto };

    if (!crypto.ok()) {
        message = "Unable to initialize SHA-256 verification";
        return false;
    }
    // The converter reads no configuration file: the sandbox would refuse it.
    crypto.init(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    guard.ctx = crypto.ctxNew();
    if (guard.ctx == nullptr) {
        message = "Unable to initialize SHA-256 verification";
        return false;
    }
    if (crypto.digestInit(guard.ctx, crypto.sha256(), nullptr) != 1) {
        message = "Unable to initialize the Assimp DLL hash";
        return false;
    }
    std::vector<unsigned char> block(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A read interrupted by a signal is repeated; any other error ends the check. Short reads
        // need no special care, because exactly n bytes are hashed each time and only 0 means the
        // end of the file.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            message = "Unable to read the complete Assimp DLL";
            return false;
        }
        if (n == 0)
            break;
        if (crypto.digestUpdate(guard.ctx, block.data(), std::size_t(n)) != 1) {
            message = "Unable to hash the Assimp DLL";
            return false;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (crypto.digestFinal(guard.ctx, digest, &digestLength) != 1) {
        message = "Unable to finalize the Assimp DLL hash";
        return false;
    }
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned int i = 0; i < digestLength; ++i) {
        // High half first, then low: the byte 0x3C adds "3C". The 32 bytes of a SHA-256 digest
        // give 64 characters.
        computedDigest += hex[digest[i] >> 4];
        computedDigest += hex[digest[i] & 0xF];
    }
    if (computedDigest != pinnedDigest) {
        message = "Assimp DLL SHA-256 does not match the pinned official release";
        return false;
    }
    return true;
}

// The slot is written even when the lookup fails and is then null. The message names the missing
// symbol and the pinned version.
bool bindAssimpSymbol(void *module, const char *name, void **slot, const PinnedAssimp &pinned, std::string &message)
{
    *slot = ::dlsym(module, name);
    if (*slot == nullptr) {
        message = "Assimp " + pinned.version() + " DLL missing required symbol: " + name;
        return false;
    }
    return true;
}

bool loadPinnedAssimp(AssimpApi &api, const std::string &libraryPath, const PinnedAssimp &pinned,
                      std::string &message)
{
    // A second load is refused before anything is opened, and the library already held stays in
    // place.
    if (api.isLoaded()) {
        message = "Assimp API was already loaded";
        return false;
    }
    // An absolute path: the loader searches nowhere else for the library
    // itself, and its dependencies come from the system folders.
    void *module = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        message = "Unable to load the pinned Assimp " + pinned.version() + " DLL";
        return false;
    }
    // Owns the module from here on, so each failed check below closes it on return. api is not
    // touched until all of them have passed.
    AssimpApi bound;
    bound.module = module;
    struct Entry
    {
        const char *name;
        void **slot;
    };
    // Each row ties an exported name to the member that receives its address. The casts drop the
    // signature, so the compiler cannot notice a name paired with the wrong member.
    const Entry entries[] = {
        { "aiImportFileExWithProperties", reinterpret_cast<void **>(&bound.importFileExWithProperties) },
        { "aiExportSceneEx", reinterpret_cast<void **>(&bound.exportSceneEx) },
        { "aiReleaseImport", reinterpret_cast<void **>(&bound.releaseImport) },
        { "aiGetErrorString", reinterpret_cast<void **>(&bound.getErrorString) },
        { "aiCreatePropertyStore", reinterpret_cast<void **>(&bound.createPropertyStore) },
        { "aiReleasePropertyStore", reinterpret_cast<void **>(&bound.releasePropertyStore) },
        { "aiSetImportPropertyInteger", reinterpret_cast<void **>(&bound.setImportPropertyInteger) },
        { "aiGetVersionMajor", reinterpret_cast<void **>(&bound.getVersionMajor) },
        { "aiGetVersionMinor", reinterpret_cast<void **>(&bound.getVersionMinor) },
        { "aiGetVersionPatch", reinterpret_cast<void **>(&bound.getVersionPatch) },
        { "aiGetCompileFlags", reinterpret_cast<void **>(&bound.getCompileFlags) },
        { "aiGetMaterialTextureCount", reinterpret_cast<void **>(&bound.getMaterialTextureCount) },
        { "aiAttachLogStream", reinterpret_cast<void **>(&bound.attachLogStream) },
        { "aiDetachLogStream", reinterpret_cast<void **>(&bound.detachLogStream) },
        { "aiEnableVerboseLogging", reinterpret_cast<void **>(&bound.enableVerboseLogging) },
    };
    for (const Entry &entry : entries) {
        if (!bindAssimpSymbol(module, entry.name, entry.slot, pinned, message))
            return false; // `bound` frees the module
    }
    // The loaded library is asked for its own version, so another release is refused even when it
    // exports every required symbol.
    if (bound.getVersionMajor() != pinned.major || bound.getVersionMinor() != pinned.minor
        || bound.getVersionPatch() != pinned.patch) {
        message = "Assimp runtime version is not the pinned " + pinned.version() + " release";
        return false;
    }
    // The converter reads scene structures with 32-bit floats.
    if (bound.getCompileFlags() & DoubleSupportFlag) {
        message = "Assimp runtime uses double precision and is ABI-incompatible with the converter";
        return false;
    }
    // Leaves bound empty, so its destructor does not close the library that api now holds.
    api.adopt(bound);
    return true;
}

namespace {

// Device and inode identify the file, and the other fields reveal a change to it. The access time
// is left out because merely reading the file to load it can move it.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

bool loadPinnedAssimpFromHandle(AssimpApi &api, std::uint64_t handle, const PinnedAssimp &pinned,
                                std::string &message)
{
    struct stat before{};
    // The range test comes first because the cast to int would cut a larger number down:
    // 4294967299 would become descriptor 3. The mask covers the write bits of owner, group and
    // others, so mode 0555 passes and 0755 is refused.
    if (handle > std::uint64_t(INT_MAX) || ::fstat(int(handle), &before) != 0 || !S_ISREG(before.st_mode)
        || (before.st_mode & 0222) != 0) {
        message = "Passed Assimp library must be a sealed regular file handle";
        return false;
    }
    // The path leads to the file behind the open descriptor, whatever has become of its original
    // name. The descriptor itself is not closed here and stays with the caller.
    const std::string path = "/proc/self/fd/" + std::to_string(handle);
    if (!loadPinnedAssimp(api, path, pinned, message))
        return false;
    // A change of content, mode or name would show in the change time.
    struct stat after{};
    if (::fstat(int(handle), &after) != 0 || !sameFile(before, after)) {
        // The library is already loaded at this point, so it has to be dropped for a failure to
        // leave the holder empty.
        api.unload();
        message = "Passed Assimp library changed while it was loaded";
        return false;
    }
    return true;
}

// A missing entry point, a null text and an empty text all give the fallback. The result is a
// copy, so it stays valid after the library is unloaded.
std::string assimpErrorText(const AssimpApi &api, const std::string &fallback)
{
    const char *text = api.getErrorString != nullptr ? api.getErrorString() : nullptr;
    if (text != nullptr && text[0] != '\0')
        return text;
    return fallback;
}

// Needs a loaded API, since the entry point is called without a null test. The store stays with
// the caller. Assimp looks properties up by name, so a misspelt name raises no error and simply
// has no effect.
void configureImport(const AssimpApi &api, aiPropertyStore *store)
{
    api.setImportPropertyInteger(store, "PP_FD_REMOVE", 1);
    // The value is a bit mask of primitive types: 1 for points plus 2 for lines.
    api.setImportPropertyInteger(store, "PP_SBP_REMOVE", 3);      // drop points and lines
    api.setImportPropertyInteger(store, "PP_RVC_FLAGS", RemovedComponents);
    // Off, so Assimp folds the FBX pivot transforms into the nodes instead of adding helper nodes
    // for them.
    api.setImportPropertyInteger(store, "IMPORT_FBX_PRESERVE_PIVOTS", 0);
    api.setImportPropertyInteger(store, "AI_CONFIG_FBX_CONVERT_TO_M", 1);
    api.setImportPropertyInteger(store, "IMPORT_FBX_READ_CAMERAS", 0);
    api.setImportPropertyInteger(store, "IMPORT_FBX_READ_LIGHTS", 0);
}

namespace {

// The C callback can carry only a char pointer, so the constructor passes the LibraryLog's address
// that way and it is turned back here.
void onLibraryLine(const char *line, char *user)
{
    reinterpret_cast<LibraryLog *>(user)->take(line);
}

} // namespace

LibraryLog::LibraryLog(const AssimpApi &api) : m_api(api)
{
    m_stream.callback = &onLibraryLine;
    // The library keeps this address until the destructor detaches the stream, so the object must
    // stay where it is; the deleted copy operations help to keep that rule.
    m_stream.user = reinterpret_cast<char *>(this);
    if (m_api.attachLogStream != nullptr) {
        // The line that tells a degenerate mesh was dropped is a debug line.
        if (m_api.enableVerboseLogging != nullptr)
            m_api.enableVerboseLogging(AI_TRUE);
        m_api.attachLogStream(&m_stream);
        m_attached = true;
    }
}

LibraryLog::~LibraryLog()
{
    // The pointer is tested again because m_api is a reference: unloading the API in the meantime
    // sets it to null, and the call is then skipped.
    if (m_attached && m_api.detachLogStream != nullptr)
        m_api.detachLogStream(&m_stream);
}

// Looks for the known texts anywhere in the line, because the library puts a severity prefix
// before its message. Lines that match nothing are ignored, and a line counts for one cause at
// most.
void LibraryLog::take(const char *line)
{
    if (line == nullptr)
        return;
    // Logged when a mesh is deleted for its positions, before "Deleting
    // mesh: Unable to continue without vertex positions".
    constexpr char positions[] = "FindInvalidDataProcess fails on mesh positions: ";
    if (const char *at = std::strstr(line, positions)) {
        // sizeof includes the closing null character, hence the minus 1; reason then starts right
        // after the colon and blank. The lengths 7 and 25 compare just the start, so further text
        // may follow. Any other reason is left uncounted.
        const char *reason = at + sizeof positions - 1;
        if (std::strncmp(reason, "INF/NAN", 7) == 0)
            ++m_notFinite;
        else if (std::strncmp(reason, "All vectors are identical", 25) == 0)
            m_degenerate = true; // every vertex at one point: no area
        return;
    }
    if (std::strstr(line, "FindDegeneratesProcess removed a mesh full of degenerated primitives") != nullptr) {
        // A flag rather than a count, since this line and the identical-positions line above both
        // report the same condition.
        m_degenerate = true;
        return;
    }
    // Logged once for each link whose source object failed to read, right
    // after the reason (a parse or decompression error).
    if (std::strstr(line, "failed to read source object for incoming Model link") != nullptr
        || std::strstr(line, "failed to convert source object for Model link") != nullptr)
        ++m_unreadable;
}

} // namespace driftane

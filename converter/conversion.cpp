#include "conversion.h"

#include "assimpapi.h"
#include "fbxdeclaration.h"
#include "jobchannel.h"
#include "memoryio.h"
#include "report.h"
#include "scenerules.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <unordered_set>
#include <unistd.h>
#include <vector>

namespace driftane {

namespace {

constexpr char InputName[] = "creator-input.fbx";
constexpr char ExportFormat[] = "glb2";
constexpr char DamagedMessage[] = "FBX geometry could not be read completely; the file may be damaged: ";
constexpr char MemoryMessage[] = "FBX conversion needs more than the converter's 512 MiB memory budget";
constexpr char NotFiniteMessage[] = "FBX mesh contains NaN or Infinity vertex data";
constexpr char DegenerateMessage[] = "FBX meshes hold no triangle with an area; there is no geometry to import";
// Longer names do not survive the library's fixed-size name strings.
constexpr std::size_t MaxComparedNameLength = 1000;

std::uint32_t readLittleEndian32(const std::vector<char> &bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Holds an imported scene and releases it through the library that made it.
struct SceneGuard
{
    const AssimpApi &api;
    const aiScene *scene = nullptr;
    ~SceneGuard() { release(); }
    void release()
    {
        if (scene != nullptr)
            api.releaseImport(scene);
        scene = nullptr;
    }
};

// Declared geometries that became no mesh of the scene. Every mesh geometry
// the file hangs below its root becomes at least one mesh unless the library
// dropped it: because it could not read it, or for a reason it logs (a
// position that is not a number, no triangle with an area).
struct MissingGeometry
{
    unsigned count = 0;             // at least this many are missing
    std::vector<std::string> names; // those known by name, in file order
};

MissingGeometry missingGeometry(const FbxDeclaration &declared, const aiScene *scene)
{
    MissingGeometry missing;
    std::unordered_set<std::string> names;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        if (scene->mMeshes[i] != nullptr)
            names.insert(std::string(scene->mMeshes[i]->mName.data, scene->mMeshes[i]->mName.length));
    }
    for (const FbxMeshGeometry &g : declared.meshGeometries) {
        if (g.connected && g.polygonVertices >= 3 && !g.meshName.empty() && g.meshName.size() < MaxComparedNameLength
            && names.count(g.meshName) == 0)
            missing.names.push_back(g.meshName);
    }
    const unsigned expected = declared.expectedMeshes();
    const unsigned shortfall = scene->mNumMeshes < expected ? expected - scene->mNumMeshes : 0;
    missing.count = std::max<unsigned>(shortfall, unsigned(missing.names.size()));
    return missing;
}

// The one connected mesh geometry's name, when the file declares exactly one.
std::string onlyDeclaredMesh(const FbxDeclaration &declared)
{
    std::string name;
    unsigned count = 0;
    for (const FbxMeshGeometry &g : declared.meshGeometries) {
        if (g.connected && g.polygonVertices >= 3) {
            name = g.meshName;
            ++count;
        }
    }
    return count == 1 ? name : std::string();
}

} // namespace

bool converterDirectory(std::string &folder)
{
    // The path the launcher started it by: the sandbox refuses readlink,
    // which would tell where passed files lie outside. Started by a relative
    // path (by hand, outside the sandbox), the kernel's link tells.
    std::string path;
    if (program_invocation_name != nullptr && program_invocation_name[0] == '/') {
        path = program_invocation_name;
    } else {
        std::vector<char> buffer(32768);
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0 || std::size_t(n) >= buffer.size())
            return false;
        path.assign(buffer.data(), std::size_t(n));
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    path.erase(slash);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    folder = path.empty() ? "/" : path;
    return true;
}

std::string libraryPathIn(const std::string &folder)
{
    return folder + (folder.back() == '/' ? "" : "/") + assimpLibraryName();
}

bool glbHeaderValid(const std::vector<char> &bytes)
{
    if (bytes.size() < 20 || bytes.size() > MaxGlbBytes)
        return false;
    return std::memcmp(bytes.data(), "glTF", 4) == 0 && readLittleEndian32(bytes, 4) == 2
        && readLittleEndian32(bytes, 8) == bytes.size() && std::memcmp(bytes.data() + 16, "JSON", 4) == 0;
}

namespace {

// Attests the sandbox and loads the library: 0, or the exit code of the
// failure (its line printed).
int prepareConversion(const HandlePair &handles, SandboxInspector &inspector, AssimpApi &api)
{
    std::string message;
    inspector.setHighestPassedDescriptor(
        std::max({ handles.input, handles.output, handles.library, handles.job }));
    if (!attestSandbox(inspector, message))
        return emitError(3, "sandbox_attestation_failed", message);

    if (handles.library != 0) {
        // The launcher proved the digest on this descriptor once for the
        // sealed copy; hashing 11 MB again in every conversion buys nothing.
        if (!loadPinnedAssimpFromHandle(api, handles.library, pinnedAssimp(), message))
            return emitError(5, "assimp_load_failed", message);
    } else {
        std::string folder;
        if (!converterDirectory(folder))
            return emitError(5, "helper_location_unavailable", "Unable to resolve the converter executable directory");
        const std::string libraryPath = libraryPathIn(folder);
        std::string digest;
        if (!verifyAssimpDigest(libraryPath, pinnedAssimp().digestUpperHex, digest, message))
            return emitError(5, "assimp_integrity_failed", message);
        if (!loadPinnedAssimp(api, libraryPath, pinnedAssimp(), message))
            return emitError(5, "assimp_load_failed", message);
    }
    return 0;
}

// Reads the model, converts it with the loaded library and writes the GLB.
int convertWith(AssimpApi &api, const HandlePair &handles)
{
    std::string message;
    InputSnapshot snapshot(InputName);
    readInputSnapshot(snapshot, handles.input);
    if (snapshot.bytes.empty() || !snapshot.error.empty())
        return emitError(4, "input_handle_invalid", snapshot.error);

    // What the file declares, read before the library spends memory on it:
    // array headers no intact file holds, and a model far over budget, are
    // refused here.
    const FbxDeclaration declared = scanFbxDeclaration(snapshot.bytes.data(), snapshot.bytes.size());
    if (const FbxMeshGeometry *damaged = declared.firstDamaged())
        return emitError(7, "fbx_geometry_damaged", DamagedMessage + declared.damage(), plainDetail(damaged->meshName));
    if (declared.declaredTriangles() > MaxTriangles)
        return emitError(8, "geometry_budget_exceeded", GeometryBudgetMessage);

    aiPropertyStore *store = api.createPropertyStore();
    if (store == nullptr)
        return emitError(6, "property_store_failed", "Assimp could not create its import property store");
    configureImport(api, store);
    // Attached before the scene exists, detached after it is gone.
    LibraryLog log(api);
    SceneGuard scene{ api, api.importFileExWithProperties(InputName, ImportFlags, &snapshot.fileSystem, store) };
    api.releasePropertyStore(store);

    // A refused file request wins even when Assimp still built a scene.
    if (!snapshot.error.empty()) {
        scene.release();
        return emitError(6, "fbx_import_io_rejected", snapshot.error);
    }
    if (scene.scene == nullptr) {
        // The library drops a mesh whose positions are not all numbers, and
        // gives up when no mesh is left: say what was wrong with them.
        if (log.meshesWithoutFinitePositions() > 0)
            return emitError(7, "geometry_not_finite", NotFiniteMessage, plainDetail(onlyDeclaredMesh(declared)));
        if (log.degenerateMeshesDropped())
            return emitError(7, "geometry_degenerate", DegenerateMessage);
        const std::string reason = assimpErrorText(api, "Assimp rejected the FBX file");
        if (reason == std::bad_alloc().what())
            return emitError(8, "memory_budget_exceeded", MemoryMessage);
        return emitError(6, "fbx_import_failed", reason);
    }
    // A declared geometry that became no mesh was lost when the library
    // could not read it, or dropped for a reason it tells: positions that
    // are not numbers, or no triangle with an area (which loses nothing).
    // What it logs otherwise, at any severity, decides nothing.
    const MissingGeometry missing = missingGeometry(declared, scene.scene);
    const std::string firstMissing = missing.names.empty() ? std::string() : missing.names.front();
    const bool explained = log.meshesWithoutFinitePositions() > 0 || log.degenerateMeshesDropped();
    if (missing.count > 0 && (log.unreadableLinkedObjects() > 0 || !explained)) {
        scene.release();
        return emitError(7, "fbx_geometry_damaged",
                         DamagedMessage
                             + (firstMissing.empty() ? std::to_string(missing.count) + " declared meshes were not imported"
                                                     : "declared mesh '" + firstMissing + "' was not imported"),
                         plainDetail(firstMissing));
    }
    if (log.meshesWithoutFinitePositions() > 0) {
        scene.release();
        const bool named = !log.degenerateMeshesDropped() && missing.names.size() == 1;
        return emitError(7, "geometry_not_finite", NotFiniteMessage, plainDetail(named ? firstMissing : std::string()));
    }
    if (scene.scene->mNumMeshes == 0 && log.degenerateMeshesDropped()) {
        scene.release();
        return emitError(7, "geometry_degenerate", DegenerateMessage);
    }

    SceneStatistics statistics;
    std::string code;
    std::string detail;
    if (!validateScene(api.getMaterialTextureCount, scene.scene, statistics, code, message, detail)) {
        scene.release();
        return emitError(sceneRuleExitCode(code), code, message, plainDetail(detail));
    }

    // The import joined identical vertices and marked the scene so. The
    // exporter would expand such a scene to three vertices per triangle and,
    // counting the join as done, never join it again; no export step needs
    // the expanded form, so the scene is exported as it stands.
    const_cast<aiScene *>(scene.scene)->mFlags &= ~unsigned(AI_SCENE_FLAGS_NON_VERBOSE_FORMAT);

    const std::string outputName = "creator-output-" + std::to_string(static_cast<unsigned long>(::getpid())) + ".glb";
    OutputSink sink(outputName);
    const aiReturn exported = api.exportSceneEx(scene.scene, ExportFormat, outputName.c_str(), &sink.fileSystem, 0);
    scene.release();

    const bool complete = exported == aiReturn_SUCCESS && sink.opened && sink.closed && sink.error.empty()
        && !sink.bytes.empty();
    if (!complete) {
        std::string reason;
        if (!sink.error.empty())
            reason = sink.error;
        else if (sink.opened && sink.closed && !sink.bytes.empty())
            reason = assimpErrorText(api, "Assimp could not export glb2");
        else
            reason = "Assimp did not completely write and close the GLB export stream";
        return emitError(9, "glb2_export_failed", reason);
    }
    if (!glbHeaderValid(sink.bytes))
        return emitError(9, "glb2_output_invalid", "Assimp export did not produce a complete glTF 2.0 Binary file");
    if (!writeInheritedOutput(handles.output, sink.bytes, message))
        return emitError(10, "output_write_failed", message);

    SuccessCounts counts;
    counts.bytes = sink.bytes.size();
    counts.vertices = statistics.vertices;
    counts.triangles = statistics.triangles;
    counts.nodes = statistics.nodes;
    counts.meshes = statistics.meshes;
    writeStdLine(StdStream::Output, successLine(counts));
    return 0;
}

int convertOnce(const HandlePair &handles, SandboxInspector &inspector)
{
    AssimpApi api;
    if (const int failed = prepareConversion(handles, inspector, api))
        return failed;
    return convertWith(api, handles);
}

// A standby: everything a conversion sets up, then one job. The job arrives
// before any byte of a model is read; the job layer is in place before the
// model is read.
int standByOnce(const HandlePair &handles, SandboxInspector &inspector)
{
    AssimpApi api;
    if (const int failed = prepareConversion(handles, inspector, api))
        return failed;
    const int channel = int(handles.job);
    if (::write(channel, &ReadyByte, 1) != 1) {
        ::close(channel);
        return emitError(11, "job_channel_closed", "The launcher closed the job channel without a job");
    }
    ReceivedJob job;
    std::string message;
    if (!receiveJob(channel, job, message))
        return emitError(11, "job_refused", message);
    if (!installJobFilter(job.filter, message) || !proveJobLayer(channel, job.input, message))
        return emitError(3, "sandbox_attestation_failed", message);
    HandlePair received = handles;
    received.input = std::uint64_t(job.input);
    received.output = std::uint64_t(job.output);
    received.job = 0;
    return convertWith(api, received);
}

} // namespace

int runConversion(const HandlePair &handles, SandboxInspector &inspector)
{
    // The library catches its own allocation failures; this catches ours.
    try {
        return handles.job != 0 ? standByOnce(handles, inspector) : convertOnce(handles, inspector);
    } catch (const std::bad_alloc &) {
        return emitError(8, "memory_budget_exceeded", MemoryMessage);
    }
}

int runSelfTest()
{
    // The self-test holds itself to the same CPU and memory limits a
    // conversion runs under.
    const rlimit cpu{ rlim_t(MaxCpuSeconds), rlim_t(MaxCpuSeconds) };
    const rlimit memory{ rlim_t(MaxMemoryBytes), rlim_t(MaxMemoryBytes) };
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &memory) != 0
        || ::setrlimit(RLIMIT_DATA, &memory) != 0)
        return emitError(3, "sandbox_unavailable", "Unable to configure the converter memory and CPU limits");

    std::string message;
    std::string folder;
    if (!converterDirectory(folder))
        return emitError(5, "helper_location_unavailable", "Unable to resolve the converter executable directory");
    const std::string libraryPath = libraryPathIn(folder);
    std::string digest;
    if (!verifyAssimpDigest(libraryPath, pinnedAssimp().digestUpperHex, digest, message))
        return emitError(5, "assimp_integrity_failed", message);
    AssimpApi api;
    if (!loadPinnedAssimp(api, libraryPath, pinnedAssimp(), message))
        return emitError(5, "assimp_load_failed", message);
    writeStdLine(StdStream::Output, selfTestLine(pinnedAssimp().version(), digest));
    return 0;
}

} // namespace driftane
